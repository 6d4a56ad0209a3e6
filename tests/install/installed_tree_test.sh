#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Uses an installed zemro the way a user's program does: from outside the
# source and build trees, through pkg-config, find_package, the programs and
# the Python package, each run against the installed emulator.
#
#   installed_tree_test.sh install BUILD-DIR     installs BUILD-DIR into a scratch prefix first
#   installed_tree_test.sh tree ROOT PREFIX      a tree unpacked below ROOT (the .deb: PREFIX /usr)
#
# Environment: ZEMRO_LIBDIR, ZEMRO_PYTHONDIR (relative to the prefix),
# ZEMRO_VERSION, ZEMRO_MAN (required or absent), CC, ZEMRO_PYTHON.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
run_example=$here/../session/run_example.sh

case "${ZEMRO_TEST_TRANSPORT:-socket}" in
  socket) ;;
  *) echo "SKIP: the installed tree is the same over every transport"; exit 77 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mode=$1
case "$mode" in
  install)
    root=$work/prefix prefix=""
    cmake --install "$2" --prefix "$root" >"$work/install.log"
    ;;
  tree) root=$2 prefix=$3 ;;
  *) echo "usage: $0 install BUILD-DIR | tree ROOT PREFIX" >&2; exit 2 ;;
esac
top=$root$prefix
libdir=$top/$ZEMRO_LIBDIR
soname=libzemro.so.${ZEMRO_VERSION%%.*}
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

# Nothing may come from the build tree or from a zemro already on the system.
unset ZEMRO_LIBRARY ZEMRO_SIM PYTHONPATH PKG_CONFIG_PATH CMAKE_PREFIX_PATH
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
cd "$work"

step "layout below $top"
for f in "$libdir/libzemro.so.$ZEMRO_VERSION" "$libdir/$soname" "$libdir/libzemro.so" \
         "$top/include/zemro/ZEMRO.h" "$top/include/zemro/vi_types.h" "$top/include/ZEMRO.h" \
         "$libdir/pkgconfig/zemro.pc" "$libdir/cmake/zemro/zemroConfig.cmake" "$libdir/cmake/zemro/zemroConfigVersion.cmake" \
         "$top/bin/zemro" "$top/bin/zemro-sim" \
         "$top/share/doc/zemro/README.md" "$top/share/doc/zemro/examples/identify.c" \
         "$top/share/doc/zemro/examples/CMakeLists.txt" "$top/share/doc/zemro/examples/Makefile"; do
  [ -e "$f" ] || fail "missing $f"
done
# vi_types.h, a name other I/O libraries use too, is only in zemro/; the
# plain ZEMRO.h is a header of ours that includes <zemro/ZEMRO.h>.
[ ! -e "$top/include/vi_types.h" ] || fail "vi_types.h is installed at the top of $top/include"
[ ! -L "$top/include/ZEMRO.h" ] && grep -q '^#include <zemro/ZEMRO.h>' "$top/include/ZEMRO.h" ||
  fail "$top/include/ZEMRO.h does not include <zemro/ZEMRO.h>"
[ "$(readlink "$libdir/$soname")" = "libzemro.so.$ZEMRO_VERSION" ] || fail "$soname does not point at libzemro.so.$ZEMRO_VERSION"
[ "$(readlink "$libdir/libzemro.so")" = "$soname" ] || fail "libzemro.so does not point at $soname"

step "soname and symbol versions"
readelf -d "$libdir/$soname" | grep "Library soname: \[$soname\]" >/dev/null || fail "soname is not $soname"
# Every symbol the library defines is a ZEMRO_ function of version ZEMRO_1
# (besides the version's own marker): nothing of the engine, the I/O layer or
# the C++ runtime leaks, and nothing is unversioned.
defined=$(readelf --dyn-syms -W "$libdir/$soname" | awk '$7 != "UND" && $8 != "" && $1 ~ /^[0-9]+:$/ {print $8}')
[ -n "$defined" ] || fail "no defined dynamic symbols"
leaks=$(echo "$defined" | grep -vE '^ZEMRO_[A-Za-z0-9_]+@@ZEMRO_1$' | grep -vx 'ZEMRO_1' || true)
[ -z "$leaks" ] || fail "symbols outside ZEMRO_1: $leaks"

step "pkg-config"
export PKG_CONFIG_PATH=$libdir/pkgconfig
# The .deb's file names /usr; an unpacked copy is reached through a sysroot.
if grep -q '^prefix=/' "$libdir/pkgconfig/zemro.pc" && [ -n "$prefix" ]; then
  export PKG_CONFIG_SYSROOT_DIR=$root
fi
[ "$(pkg-config --modversion zemro)" = "$ZEMRO_VERSION" ] || fail "pkg-config version $(pkg-config --modversion zemro) is not $ZEMRO_VERSION"
echo "cflags: $(pkg-config --cflags zemro)  libs: $(pkg-config --libs zemro)"
cp -r "$top/share/doc/zemro/examples" "$work/make"
make -s -C "$work/make" CC="${CC:-cc}" CFLAGS="-Wall -Wextra -Werror"
# Both spellings of the header, even in one file.
cat >"$work/spellings.c" <<'EOF'
#include <zemro/ZEMRO.h>
#include "ZEMRO.h"
int main(void) { ViSession vi = VI_NULL; return ZEMRO_close(vi) == 0; }
EOF
# shellcheck disable=SC2046
"${CC:-cc}" -Wall -Werror $(pkg-config --cflags zemro) -o "$work/spellings" "$work/spellings.c" $(pkg-config --libs zemro)
LD_LIBRARY_PATH=$libdir "$run_example" "$top/bin/zemro-sim" "$work/make/identify"
unset PKG_CONFIG_SYSROOT_DIR

step "find_package"
grep -q "^set(PACKAGE_VERSION \"$ZEMRO_VERSION\")" "$libdir/cmake/zemro/zemroConfigVersion.cmake" ||
  fail "zemroConfigVersion.cmake is not of version $ZEMRO_VERSION"
cmake -S "$top/share/doc/zemro/examples" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$top" \
  ${CC:+-DCMAKE_C_COMPILER="$CC"} -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >"$work/cmake.log" ||
  { cat "$work/cmake.log"; fail "configuring the examples with find_package(zemro)"; }
grep -q "zemro" "$work/cmake/CMakeCache.txt"
[ "$(sed -n 's/^zemro_DIR:PATH=//p' "$work/cmake/CMakeCache.txt")" = "$libdir/cmake/zemro" ] ||
  fail "find_package found $(sed -n 's/^zemro_DIR:PATH=//p' "$work/cmake/CMakeCache.txt"), not $libdir/cmake/zemro"
cmake --build "$work/cmake" >"$work/build.log" || { cat "$work/build.log"; fail "building the examples"; }
"$run_example" "$top/bin/zemro-sim" "$work/cmake/zemro-identify"

step "programs"
# Below a prefix the command finds the library by its RPATH; in the unpacked
# .deb, which relies on the system's library directory, by LD_LIBRARY_PATH.
env=()
[ "$mode" = tree ] && env=(LD_LIBRARY_PATH="$libdir")
loaded=$(env "${env[@]}" ldd "$top/bin/zemro" | awk '/libzemro/ {print $3}')
[ "$(readlink -f "$loaded")" = "$(readlink -f "$libdir/$soname")" ] || fail "zemro loads '$loaded', not $libdir/$soname"
env "${env[@]}" timeout 60 "$top/bin/zemro" idn >"$work/idn.txt" 2>"$work/idn.err" ||
  { cat "$work/idn.err"; fail "zemro idn"; }
grep -q 'ZOLVEK,ZK9020' "$work/idn.txt" || fail "zemro idn printed: $(cat "$work/idn.txt")"

step "python"
pythondir=$top/$ZEMRO_PYTHONDIR
if [ -n "${ZEMRO_PYTHON:-}" ] && [ -x "$ZEMRO_PYTHON" ]; then
  [ -e "$pythondir/zemro/_declarations.py" ] || fail "no generated declarations in $pythondir/zemro"
  PYTHONPATH=$pythondir PYTHONDONTWRITEBYTECODE=1 timeout 60 "$ZEMRO_PYTHON" - "$libdir/$soname" "$top/bin/zemro-sim" <<'EOF'
import os, sys
import zemro
from zemro import emulator
library, program = (os.path.realpath(p) for p in sys.argv[1:3])
assert os.path.realpath(zemro._lib._name) == library, (zemro._lib._name, library)
assert os.path.realpath(emulator._program()) == program, (emulator._program(), program)
with zemro.Emulator() as sim, zemro.open(sim.resource) as sa:
    revisions = sa.revision_query()
    print(revisions)
    assert "Driver: ZEMRO" in str(revisions)
EOF
else
  echo "SKIP: no Python interpreter given, the Python package is not checked"
fi

step "man pages and reference"
if [ "${ZEMRO_MAN:-required}" = required ]; then
  [ -s "$top/share/doc/zemro/reference.md" ] || fail "no reference.md in $top/share/doc/zemro"
  for page in "1 zemro" "1 zemro-sim" "3 zemro" "3 ZEMRO_ReadYTrace"; do
    # shellcheck disable=SC2086
    out=$(MANWIDTH=80 man -M "$top/share/man" -P cat $page 2>&1) || fail "man $page: $out"
    echo "$out" | grep -i zemro >/dev/null || fail "man $page shows no zemro"
    echo "man $page: $(echo "$out" | grep -c .) lines"
  done
  # A function's name opens its group's page; the pages are gzipped.
  MANWIDTH=80 man -M "$top/share/man" -P cat 3 ZEMRO_ReadYTrace | grep ZEMRO_FetchYTrace >/dev/null ||
    fail "man ZEMRO_ReadYTrace does not show the acquisition group's page"
  MANWIDTH=80 man -M "$top/share/man" -P cat 1 zemro | grep "^ENVIRONMENT" >/dev/null || fail "zemro(1) has no ENVIRONMENT section"
  [ -z "$(find "$top/share/man" -type f ! -name '*.gz')" ] || fail "man pages not gzipped: $(find "$top/share/man" -type f ! -name '*.gz')"
else
  echo "SKIP: this build generates no man pages (no zemro_docs target), man zemro and the reference are not checked"
fi
echo "the installed tree works"
