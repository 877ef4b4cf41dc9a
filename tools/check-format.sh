#!/usr/bin/env bash
# Fails when a C or C++ line changed since a base is not formatted as
# .clang-format says. Only changed lines are checked (git clang-format --diff),
# so code written before the format was settled stays as it is until touched.
#
# The bases:
# - tools/format-baseline: the commit the format was settled at. Every line
#   changed since then is checked. This is what makes the check mean something
#   on a fresh clone of main (in CI), where the merge base with main is HEAD
#   itself and would check nothing. Move it forward only to a commit whose
#   changed lines all pass.
# - the merge base with main (or BASE=<commit> from the caller): on a branch,
#   the lines the branch changes, also when the branch began before the
#   recorded baseline.
# A base that is not an ancestor of HEAD (a shallow clone, a rewritten
# history) is skipped with a message.
#
# Skips cleanly, with a message, where git or git clang-format is missing or
# the tree is no git checkout (a source tarball).
#
# To format a change instead of checking it: git clang-format <base>
set -uo pipefail
cd "${BASH_SOURCE[0]%/*}/.." || exit 1

skip() {
  echo "check-format: skipped: $*"
  exit 0
}

command -v git >/dev/null 2>&1 || skip "git is not installed"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || skip "not a git checkout"
command -v clang-format >/dev/null 2>&1 || skip "clang-format is not installed"
git clang-format -h >/dev/null 2>&1 || skip "git clang-format is not installed"

bases=()
add_base() {
  local name=$1 commit=$2
  if ! git cat-file -e "$commit^{commit}" 2>/dev/null; then
    echo "check-format: $name $commit is not in this clone; not checked against it"
    return
  fi
  commit=$(git rev-parse "$commit^{commit}")
  if ! git merge-base --is-ancestor "$commit" HEAD; then
    echo "check-format: $name $commit is no ancestor of HEAD; not checked against it"
    return
  fi
  local known
  for known in "${bases[@]}"; do
    [ "$known" = "$commit" ] && return
  done
  bases+=("$commit")
}

baseline=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' tools/format-baseline 2>/dev/null | head -n 1 | tr -d '[:space:]')
[ -n "$baseline" ] && add_base "format baseline" "$baseline"
if [ -n "${BASE:-}" ]; then
  add_base "base" "$BASE"
elif git rev-parse --verify -q main >/dev/null; then
  merge_base=$(git merge-base main HEAD 2>/dev/null) && add_base "merge base with main" "$merge_base"
fi
[ ${#bases[@]} -gt 0 ] || skip "no base to compare with"

sources=('*.c' '*.h' '*.cpp' '*.hpp')

# Files moved since a base: git clang-format diffs without rename detection,
# so it would take every line of a moved file for a changed one. Their
# changed lines are found with rename detection and checked one range each.
# Only C and C++ paths take part: rename detection gives up when too many
# files (a fuzz corpus, say) are renamed at once.
moved_files() {
  git diff -M --name-status --diff-filter=R "$1" -- "${sources[@]}" | awk -F '\t' '{ print $3 }'
}

# The new-side line ranges (first:last) each moved file's hunks touch.
check_moved() {
  local base=$1 file ranges range failed=0
  while IFS= read -r file; do
    [ -f "$file" ] || continue
    ranges=$(git diff -M -U0 "$base" -- "$(git diff -M --name-status --diff-filter=R "$base" -- "${sources[@]}" |
      awk -F '\t' -v f="$file" '$3 == f { print $2 }')" "$file" |
      awk '/^@@/ { split($3, a, ","); n = (a[2] == "" ? 1 : a[2]); s = substr(a[1], 2);
                   if (n > 0) print s ":" s + n - 1 }')
    for range in $ranges; do
      if ! clang-format --dry-run --Werror --lines="$range" "$file" >/dev/null 2>&1; then
        echo "check-format: $file (moved), lines $range are not formatted;"
        clang-format --lines="$range" "$file" | diff -u "$file" - | head -n 40
        failed=1
      fi
    done
  done < <(moved_files "$base")
  return $failed
}

status=0
for base in "${bases[@]}"; do
  short=$(git rev-parse --short "$base")
  mapfile -t moved < <(moved_files "$base")
  mapfile -t others < <(git diff --name-only --diff-filter=ACMT "$base" -- '*.c' '*.h' '*.cpp' '*.hpp' |
    grep -vxF -f <(printf '%s\n' "${moved[@]}" ""))
  # The working tree against the base: committed and uncommitted changes.
  # Version 14 exits 0 whether or not it would change something (later ones
  # exit 1), so the printed diff decides.
  output=""
  rc=0
  if [ ${#others[@]} -gt 0 ]; then
    output=$(git clang-format --diff --extensions c,h,cpp,hpp "$base" -- "${others[@]}" 2>&1)
    rc=$?
  fi
  if [ $rc -gt 1 ]; then
    echo "check-format: git clang-format failed against $short:"
    echo "$output"
    status=1
  elif grep -q '^diff --git' <<<"$output"; then
    echo "check-format: lines changed since $short are not formatted;"
    echo "check-format: 'git clang-format $short' formats them:"
    echo "$output"
    status=1
  elif ! check_moved "$base"; then
    status=1
  else
    echo "check-format: lines changed since $short are formatted"
  fi
done
exit $status
