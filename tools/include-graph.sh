#!/usr/bin/env bash
# Draws the layers' include graph from the sources: one line per arrow,
# "from -> to  count", with the #include "layer/File.h" lines of every .h and
# .cpp counted. --dot prints it for Graphviz instead
# (tools/include-graph.sh --dot | dot -Tsvg > layers.svg).
set -euo pipefail
cd "$(dirname "$0")/.."
format=${1:-text}

# A folder that is a layer of its own inside another layer's folder.
layer_of() {
  case $1 in
    gui/*/*|server/dbus/*|server/com/*) echo "${1%/*}" ;;
    */*) echo "${1%%/*}" ;;
  esac
}

edges=$(
  grep -rHo --include='*.h' --include='*.cpp' '^#include "[^"]*/[^"]*"' \
      app forwarding journal server ifix settings trace regex util resources platform gui |
  while IFS=: read -r file include; do
    header=${include#\#include \"}
    header=${header%\"}
    from=$(layer_of "$file")
    to=$(layer_of "$header")
    # platform/posix holds the Linux side of platform's own headers.
    [ "$from" = platform/posix ] && from=platform
    [ "$from" != "$to" ] && echo "$from -> $to"
  done | sort | uniq -c
)

if [ "$format" = --dot ]; then
  echo 'digraph layers {'
  echo "$edges" | awk '{ printf "  \"%s\" -> \"%s\" [label=%s];\n", $2, $4, $1 }'
  echo '}'
else
  echo "$edges" | awk '{ printf "%-12s -> %-12s %s\n", $2, $4, $1 }'
fi
