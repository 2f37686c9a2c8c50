#!/usr/bin/env bash
# The agreement of each matching rule of kelmarix-classify with the games' own codes on three
# characters, over the shared collections, beside pgn-extract -e (Debian package pgn-extract) with an
# ECO file made from the same list, in one run. Each classifier gets the games without their [ECO]
# tags, so that a game it does not classify has no code. The lists: Debian's scid.eco (package
# scid-data), the Line Master that kelmarix-import makes of it, the five shared lichess lists
# together, and lichess and scid.eco merged in either order. Prints one table, a row per classifier
# and a column per list. Usage: bench/agreement.sh [BUILD]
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
"$build/apps/kelmarix-import" "$scid" "$work/ECOMast.txt" > "$work/import.log" 2>&1
columns=(scid.eco "Line Master from scid.eco" "five lichess lists" "lichess, then scid.eco"
         "scid.eco, then lichess")
declare -A lists=([scid.eco]="$scid" ["Line Master from scid.eco"]="$work/ECOMast.txt"
                  ["five lichess lists"]="${lichess[*]}" ["lichess, then scid.eco"]="${lichess[*]} $scid"
                  ["scid.eco, then lichess"]="$scid ${lichess[*]}")
results=()
n=0
for list in "${columns[@]}"; do
    n=$((n + 1))
    read -r -a files <<< "${lists[$list]}"
    masters=()
    for f in "${files[@]}"; do masters+=(--master "$f"); done
    for rule in ply position; do
        # A run that fails shows its message on standard error and "fails" in its cell.
        out="$work/$n-$rule.pgn"
        "$command" -q --match "$rule" "${masters[@]}" -o "$out" "$work/bare.pgn" || out=-
        results+=("kelmarix-classify --match $rule|$list=$out")
    done
    python3 "$root/bench/eco-to-pgn.py" "${files[@]}" > "$work/$n-eco.pgn"
    "$extract" -s -e"$work/$n-eco.pgn" -o "$work/$n-extract.pgn" "$work/bare.pgn" 2> "$work/extract.log"
    results+=("pgn-extract -e|$list=$work/$n-extract.pgn")
done
python3 "$root/bench/agreement.py" "$work/games.pgn" "${results[@]}"
