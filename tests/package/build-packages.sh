#!/usr/bin/env bash
# Builds the Debian packages the way `make package` does, from the optimised
# tree (configured here when it does not exist yet), into a directory of
# their own so a package the user made stays untouched.
#   build-packages.sh <source dir> <optimised tree> <output dir> [jobs]
set -euo pipefail
source_dir=$1
tree=$2
out=$3
jobs=${4:-2}

if [ ! -f "$tree/build.ninja" ]; then
  cmake -S "$source_dir" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$tree/CMakeCache.txt")
case "$build_type" in
  RelWithDebInfo|Release) ;;
  *) echo "the packages come from an optimised build, but $tree is a '$build_type' tree" >&2; exit 1 ;;
esac

cmake --build "$tree" -j "$jobs"
rm -rf "$out"
mkdir -p "$out"
cpack --config "$tree/CPackConfig.cmake" -B "$out/cpack"
find "$out/cpack" -maxdepth 1 \( -name '*.deb' -o -name '*.ddeb' \) -exec mv {} "$out/" \;
rm -rf "$out/cpack"
ls -l "$out"
for p in quorvel quorvel-sim; do
  compgen -G "$out/${p}_*.deb" >/dev/null || { echo "no package $p was built" >&2; exit 1; }
done
