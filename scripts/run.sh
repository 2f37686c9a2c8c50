#!/usr/bin/env bash
# Installs what the program needs, builds it, prepares the working folder run/ and starts kelmarix there.
# The working folder gets ECOMast.txt imported from Debian's ECO list when it has none yet, and the
# sample games Trial.txt. A folder without settings is made ready to classify: the program's own
# Phase II builds the index, and its settings are left on Phase III with the sample games. Later runs
# keep the settings as the user left them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/common.sh"

ensure_packages g++ cmake make zlib1g-dev libzstd-dev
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
if [ ! -e Kelmarix.INI ] && [ -e ECOMast.txt ]; then
    echo "First run in $work: building the index from ECOMast.txt ..."
    # The defaults (Phase II), Enter to start it, Enter after " Done. Press Enter... ".
    if printf '\n\n\n' | "$build/apps/kelmarix" >first-run.log 2>&1 && [ -e Kelmarix.NX2 ]; then
        # Phase III is chosen and started, which saves the settings; the input ends at the review of
        # the first game, so the phase ends there and writes nothing.
        printf '1\n3\n\n' | "$build/apps/kelmarix" >>first-run.log 2>&1 || true
        rm -f first-run.log
    else
        echo "Phase II did not complete; see $work/first-run.log"
    fi
fi
exec "$build/apps/kelmarix"
