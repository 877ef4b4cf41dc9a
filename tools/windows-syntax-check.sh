#!/usr/bin/env bash
# Compiles every file of the platform-free core for Windows with the syntax
# check only, <windows.h> first (a forced include); every header also once
# with <windows.h> after it. A name the core declares that the system headers
# declare too fails here long before the Windows build needs the file.
#   tools/windows-syntax-check.sh <mingw g++> <source root> <work dir>
set -euo pipefail
cxx=$1
root=$(cd "$2" && pwd)
work=$3
mkdir -p "$work"

# Everything but the front ends, the Qt and D-Bus server link, the
# simulators, the tests and the Linux system calls.
core_dirs=(app forwarding server ifix settings trace regex util resources platform)
excluded='^(server/dbus|platform/posix)/'

flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Werror -I "$root")

# The system header, precompiled once: it is most of every compile.
if [ ! -f "$work/windows.h.gch" ]; then
  printf '#include <windows.h>\n' > "$work/windows.h"
  "$cxx" -std=c++20 -x c++-header "$work/windows.h" -o "$work/windows.h.gch"
fi

failed=()
checked=0
cd "$root"
while IFS= read -r file; do
  [[ $file =~ $excluded ]] && continue
  checked=$((checked + 1))
  if [[ $file == *.h ]]; then
    if ! printf '#include "%s"\n' "$file" |
         "$cxx" "${flags[@]}" -include "$work/windows.h" -x c++ -; then
      failed+=("$file (after <windows.h>)")
    fi
    if ! printf '#include "%s"\n#include <windows.h>\n' "$file" |
         "$cxx" "${flags[@]}" -x c++ -; then
      failed+=("$file (before <windows.h>)")
    fi
  elif ! "$cxx" "${flags[@]}" -include "$work/windows.h" "$file"; then
    failed+=("$file")
  fi
done < <(find "${core_dirs[@]}" -name '*.h' -o -name '*.cpp' | sort)

if [ ${#failed[@]} -ne 0 ]; then
  printf 'Does not compile beside <windows.h>: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "$checked files compile beside <windows.h>"
