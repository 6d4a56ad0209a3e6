#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The layers of src/ include only the layers below them:
#   functions -> attributes -> session -> platform/ivi, platform/scpi -> platform/visa
# An include of another layer names it ("session/frame.h"), so a header that
# runs back up shows in its path.  A bare include must be of the file's own
# folder or of include/.  Prints every offending line and fails on any.
# Usage: check_layers.sh <source-tree>
set -euo pipefail
top=$1
rank() {
    case $1 in
        platform/visa) echo 1 ;;
        platform/ivi | platform/scpi) echo 2 ;;
        session) echo 4 ;;
        attributes) echo 5 ;;
        functions) echo 6 ;;
        *) echo 0 ;;
    esac
}
bad=0
cd "$top/src"
while IFS= read -r file; do
    dir=$(dirname "$file")
    own=$(rank "$dir")
    while IFS= read -r header; do
        case $header in
            */*)
                layer=$(dirname "$header")
                theirs=$(rank "$layer")
                if [ "$theirs" -eq 0 ] || [ "$theirs" -gt "$own" ]; then
                    echo "$file includes $header, a layer above it or none" >&2
                    bad=1
                fi ;;
            *)
                # Protocol definitions are shared with the emulator from protocols/;
                # vxi11.h is generated from the protocol file into the build tree.
                if [ ! -e "$dir/$header" ] && [ ! -e "$top/include/$header" ] && [ ! -e "$top/protocols/$header" ] &&
                    [ "$header" != vxi11.h ]; then
                    echo "$file includes $header bare, which is not in its folder" >&2
                    bad=1
                fi ;;
        esac
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort)

# The emulator is an instrument of its own: it shares only protocols/ and
# options/ with the rest, never a path into src/ or tools/, and its rooms
# include downwards (servers -> scpi -> model).  The headers on top
# (emulator.h, the facade, and serve.h beside it) are for the emulator's
# users alone: a room that included one would reach the others through it.
cd "$top/sim"
facade=" $(find . -maxdepth 1 -name '*.h' -printf '%f ') "
while IFS= read -r file; do
    room=$(dirname "$file")
    while IFS= read -r header; do
        case $header in
            ../* | */../* | src/* | tools/*)
                echo "sim/$file includes $header, outside the emulator" >&2
                bad=1 ;;
        esac
        if [ "$room" != . ] && [ "${facade#* "$header" }" != "$facade" ] && [ ! -e "$room/$header" ]; then
            echo "sim/$file includes $header, the top of the emulator" >&2
            bad=1
        fi
        case $header in
            scpi/* | servers/*)
                if [ "$room" = model ]; then
                    echo "sim/$file includes $header, a room above the model" >&2
                    bad=1
                fi ;;
        esac
        case $header in servers/*) if [ "$room" = scpi ]; then
            echo "sim/$file includes $header, a room above the commands" >&2
            bad=1
        fi ;; esac
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort)
exit $bad
