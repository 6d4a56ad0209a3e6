#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package build/zemro_<version>_<arch>.deb: a Release build
# for /usr (without tests or benchmarks) in its own build directory, so that
# build/ keeps its own configuration, then cpack -G DEB.  Prints the
# package's control fields and contents, then checks the package unpacked
# into a scratch directory (the system is not changed): pkg-config,
# find_package, the programs, the Python package and the man pages.
# Usage: scripts/package.sh [build-dir]     (default build-package)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-package}
out=$top/build
"$top/scripts/deps.sh" dpkg-dev file
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DZEMRO_BUILD_TESTS=OFF -DZEMRO_BUILD_BENCH=OFF ${ZEMRO_CMAKE_ARGS:-}
cmake --build "$build"
(cd "$build" && cpack -G DEB)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=zemro_${version}_${arch}.deb
mkdir -p "$out"
mv -f "$build/$deb" "$out/$deb"
dpkg-deb -I "$out/$deb"
dpkg-deb -c "$out/$deb"
[ "$(dpkg-deb -f "$out/$deb" Version)" = "$version" ]

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$out/$deb" "$tree"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
pythondir=$(sed -n 's/^ZEMRO_INSTALL_PYTHONDIR:STRING=//p' "$build/CMakeCache.txt")
python=$(sed -n 's/^ZEMRO_PYTHON:FILEPATH=//p' "$build/CMakeCache.txt")
man=absent
grep -q '^build zemro_docs:' "$build/build.ninja" && man=required
ZEMRO_VERSION=$version ZEMRO_LIBDIR=$libdir ZEMRO_PYTHONDIR=$pythondir ZEMRO_PYTHON=$python ZEMRO_MAN=$man \
  "$top/tests/install/installed_tree_test.sh" tree "$tree" /usr
echo "package: $out/$deb"
