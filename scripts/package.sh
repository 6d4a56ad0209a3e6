#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages into build/: libzemro1, libzemro-dev, zemro and
# python3-zemro, from a Release build for /usr (without tests or benchmarks)
# in its own build directory, so that build/ keeps its own configuration.
# Prints each package's control fields and contents, checks the dependencies
# between them, runs lintian on each (an error fails; the warnings left are
# named in the README), then unpacks all four into a scratch root with
# dpkg -x and checks the installed tree there (the system is not changed):
# pkg-config, find_package, the programs, the Python package, the man pages.
# Usage: scripts/package.sh [build-dir]     (default build-package)
# The Maintainer field: "$DEBFULLNAME <$DEBEMAIL>" when both are set, as
# Debian's own tools take it; otherwise ZEMRO_PACKAGE_MAINTAINER's default.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-package}
out=$top/build
"$top/scripts/deps.sh" dpkg-dev file lintian
maintainer=()
if [ -n "${DEBFULLNAME:-}" ] && [ -n "${DEBEMAIL:-}" ]; then
  maintainer=(-DZEMRO_PACKAGE_MAINTAINER="$DEBFULLNAME <$DEBEMAIL>")
fi
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DZEMRO_BUILD_TESTS=OFF -DZEMRO_BUILD_BENCH=OFF -DZEMRO_DEBIAN_DOCS=ON "${maintainer[@]}" ${ZEMRO_CMAKE_ARGS:-}
cmake --build "$build"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
mkdir -p "$out"
debs=()
for package in libzemro1:$arch libzemro-dev:$arch zemro:$arch python3-zemro:all; do
  deb=${package%%:*}_${version}_${package##*:}.deb
  [ -e "$build/$deb" ] || { echo "package.sh: cpack wrote no $deb" >&2; ls "$build"/*.deb >&2; exit 1; }
  mv -f "$build/$deb" "$out/$deb"
  debs+=("$out/$deb")
  dpkg-deb -I "$out/$deb"
  dpkg-deb -c "$out/$deb"
  [ "$(dpkg-deb -f "$out/$deb" Version)" = "$version" ]
  dpkg-deb -c "$out/$deb" | grep "usr/share/doc/${package%%:*}/copyright$" >/dev/null ||
    { echo "package.sh: $deb has no copyright file" >&2; exit 1; }
done

# Each package depends on the library of its own version; the library on
# the system's libraries only.
depends() { dpkg-deb -f "$out/$1_${version}_$2.deb" Depends; }
fail() { echo "package.sh: $*" >&2; exit 1; }
for p in libzemro-dev:$arch zemro:$arch python3-zemro:all; do
  depends "${p%%:*}" "${p##*:}" | grep "libzemro1 (= $version)" >/dev/null || fail "${p%%:*} does not depend on libzemro1 (= $version)"
done
depends python3-zemro all | grep python3-numpy >/dev/null || fail "python3-zemro does not depend on python3-numpy"
! depends libzemro1 "$arch" | grep zemro >/dev/null || fail "libzemro1 depends on a package of ours"
[ -z "$(dpkg-deb -c "$out/libzemro1_${version}_$arch.deb" | grep -E 'include/|\.so$|bin/')" ] ||
  fail "libzemro1 holds files of the other packages"

# lintian: no error on any package.  --fail-on error leaves warnings to the
# README's list.
lintian --fail-on error --no-tag-display-limit "${debs[@]}"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$tree"; done
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
pythondir=$(sed -n 's/^ZEMRO_INSTALL_PYTHONDIR:STRING=//p' "$build/CMakeCache.txt")
python=$(sed -n 's/^ZEMRO_PYTHON:FILEPATH=//p' "$build/CMakeCache.txt")
man=absent
grep -q '^build zemro_docs:' "$build/build.ninja" && man=required
ZEMRO_VERSION=$version ZEMRO_LIBDIR=$libdir ZEMRO_PYTHONDIR=$pythondir ZEMRO_PYTHON=$python ZEMRO_MAN=$man \
  "$top/tests/install/installed_tree_test.sh" tree "$tree" /usr
printf 'package: %s\n' "${debs[@]}"
