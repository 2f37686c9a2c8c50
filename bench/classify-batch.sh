#!/usr/bin/env bash
# Throughput and memory of kelmarix-classify over real games: the shared collections repeated to
# 10,000 and to at least 100,000 games, classified against scid.eco (package scid-data: the index of its
# full import for matching by ply, every entry for matching by position), on one thread and on all
# cores, by each matching rule. Usage: bench/classify-batch.sh [BUILD] [GAMES]
# BUILD is a release build folder holding apps/kelmarix-classify (default build); GAMES the number of
# games of the large run (default 100000).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
target="${2:-100000}"
command="$build/apps/kelmarix-classify"
eco=/usr/share/scid/data/scid.eco
# The shared data as the build was configured with it (KELMARIX_SHARED_DATA), as bench/run-all.sh
# finds it; without a cache entry, the folder beside the source tree.
shared_data="$(sed -n 's/^KELMARIX_SHARED_DATA:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)"
shared="${shared_data:-$root/../shared/data}/pgn"

[ -x "$command" ] || { echo "no $command: build it first (cmake --build $build --target kelmarix-classify)"; exit 1; }
[ -r "$eco" ] || { echo "no $eco: install the Debian package scid-data"; exit 1; }
[ -d "$shared" ] || { echo "no shared games in $shared"; exit 1; }
[ -x /usr/bin/time ] || { echo "no /usr/bin/time: install the Debian package time"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The collections one after the other, each ended by an empty line.
for f in "$shared"/*.pgn; do cat "$f"; echo; done > "$work/once.pgn"
once=$(grep -c '^\[Event ' "$work/once.pgn")
# Files of whole copies of the collections, at least the number of games asked for.
make_file() {
    local games=$1 out=$2 copies
    copies=$(( (games + once - 1) / once ))
    : > "$out"
    for _ in $(seq "$copies"); do cat "$work/once.pgn" >> "$out"; done
}
make_file 10000 "$work/small.pgn"
make_file "$target" "$work/large.pgn"
: > "$work/empty.pgn"

cores=$(nproc)
# Runs the command; prints seconds, peak memory in MB and the games counted by its summary.
run() {
    local threads=$1 input=$2 rule=$3
    /usr/bin/time -f "%e %M" -o "$work/time" \
        "$command" -j "$threads" --match "$rule" --master "$eco" -o "$work/out.pgn" "$input" 2> "$work/summary"
    local seconds kb games
    read -r seconds kb < "$work/time"
    games=$(sed -n 's/^kelmarix-classify: \([0-9,]*\) games:.*/\1/p' "$work/summary" | tr -d ,)
    echo "$seconds $(( kb / 1024 )) ${games:-0}"
}

for rule in ply position; do
    read -r index_seconds index_mb _ <<< "$(run 1 "$work/empty.pgn" "$rule")"
    echo "--match $rule: index of $eco built in memory: ${index_seconds} s, ${index_mb} MB"
    for input in small large; do
        for threads in 1 "$cores"; do
            read -r seconds mb games <<< "$(run "$threads" "$work/$input.pgn" "$rule")"
            rate=$(awk -v g="$games" -v s="$seconds" -v i="$index_seconds" \
                'BEGIN { t = s - i; if (t <= 0) t = s; printf "%d", g / t }')
            printf '%-8s %7d games, -j %-3d %6.2f s  %8d games/s (without the index build)  peak %4d MB\n' \
                "$rule" "$games" "$threads" "$seconds" "$rate" "$mb"
        done
    done
done
