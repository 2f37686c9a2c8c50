#!/usr/bin/env bash
# Installs what the program needs, builds it, prepares the working folder run/ and starts kelmarix there.
# The working folder gets ECOMast.txt imported from Debian's ECO list when it has none yet, and the
# sample games Trial.txt.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/common.sh"

ensure_packages g++ cmake make
build="$root/build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELMARIX_SANITIZE=OFF -DKELMARIX_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

work="${KELMARIX_WORKDIR:-$root/run}"
mkdir -p "$work"
eco=/usr/share/scid/data/scid.eco
if [ ! -e "$work/ECOMast.txt" ]; then
    if [ ! -r "$eco" ]; then
        ensure_packages scid-data || true
    fi
    if [ -r "$eco" ]; then
        "$build/apps/kelmarix-import" "$eco" "$work/ECOMast.txt" ||
            echo "The import of $eco failed: put a Line Master named ECOMast.txt into $work."
    else
        echo "No ECOMast.txt yet: install the Debian package scid-data and run this again," \
             "or put a Line Master named ECOMast.txt into $work."
    fi
fi
[ -e "$work/Trial.txt" ] || cp "$root/samples/Trial.txt" "$work/Trial.txt"

cd "$work"
exec "$build/apps/kelmarix"
