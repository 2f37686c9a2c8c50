#!/usr/bin/env bash
# The agreement of each matching rule of kelmarix-classify with the games' own codes on three
# characters, over the shared collections, beside pgn-extract -e (Debian package pgn-extract) with an
# ECO file made from the same list, in one run. Each classifier gets the games without their [ECO]
# tags, so that a game it does not classify has no code. The lists: Debian's scid.eco (package
# scid-data) and the five shared lichess lists together. Usage: bench/agreement.sh [BUILD]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
command="$build/apps/kelmarix-classify"
extract=$(command -v pgn-extract || echo /usr/games/pgn-extract)
scid=/usr/share/scid/data/scid.eco
shared_data=""
if [ -r "$build/CMakeCache.txt" ]; then
    shared_data="$(sed -n 's/^KELMARIX_SHARED_DATA:[A-Z]*=//p' "$build/CMakeCache.txt")"
fi
shared="${shared_data:-$root/../shared/data}"

[ -x "$command" ] || { echo "no $command: build it first"; exit 1; }
[ -x "$extract" ] || { echo "no pgn-extract: install the Debian package pgn-extract"; exit 1; }
[ -r "$scid" ] || { echo "no $scid: install the Debian package scid-data"; exit 1; }
[ -d "$shared/pgn" ] || { echo "no shared games in $shared/pgn"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for f in "$shared"/pgn/*.pgn; do cat "$f"; echo; done > "$work/games.pgn"
sed '/^\[ECO /d' "$work/games.pgn" > "$work/bare.pgn"

lichess=()
for part in a b c d e; do lichess+=("$shared/eco/lichess-$part.tsv"); done
declare -A lists=([scid.eco]="$scid" [lichess]="${lichess[*]}")
results=()
for list in scid.eco lichess; do
    read -r -a files <<< "${lists[$list]}"
    masters=()
    for f in "${files[@]}"; do masters+=(--master "$f"); done
    for rule in ply position; do
        "$command" -q --match "$rule" "${masters[@]}" -o "$work/$list-$rule.pgn" "$work/bare.pgn"
        results+=("kelmarix-classify --match $rule, $list=$work/$list-$rule.pgn")
    done
    python3 "$root/bench/eco-to-pgn.py" "${files[@]}" > "$work/$list-eco.pgn"
    "$extract" -s -e"$work/$list-eco.pgn" -o "$work/$list-extract.pgn" "$work/bare.pgn" 2> "$work/extract.log"
    results+=("pgn-extract -e, $list=$work/$list-extract.pgn")
done
python3 "$root/bench/agreement.py" "$work/games.pgn" "${results[@]}"
