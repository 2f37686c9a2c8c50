#!/usr/bin/env bash
# Throughput and memory of kelmarix-classify over real games: the shared collections repeated to
# 10,000 and to at least 100,000 games, classified against scid.eco (package scid-data: the index of its
# full import for matching by ply, every entry for matching by position), on one thread and on all
# cores, by each matching rule. Usage: bench/classify-batch.sh [BUILD] [GAMES]
# BUILD is a release build folder holding apps/kelmarix-classify (default build); GAMES the number of
# games of the large run (default 100000). In the same run, pgn-extract -e (Debian package
# pgn-extract, when installed) classifies the large file with an ECO file of PGN games made from the
# same list, and the peak memory of one game of 10 MB is measured on one thread. As many runs of -j 1
# at once as there are cores tell what the machine allows all cores to reach.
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
    local threads=$1 input=$2 rule=${3:-ply}
    /usr/bin/time -f "%e %M" -o "$work/time" \
        "$command" -j "$threads" --match "$rule" --master "$eco" -o "$work/out.pgn" "$input" 2> "$work/summary"
    local seconds kb games
    read -r seconds kb < "$work/time"
    games=$(sed -n 's/^kelmarix-classify: \([0-9,]*\) games:.*/\1/p' "$work/summary" | tr -d ,)
    echo "$seconds $(( kb / 1024 )) ${games:-0}"
}

# The list as PGN games for pgn-extract.
python3 "$root/bench/eco-to-pgn.py" "$eco" > "$work/eco.pgn"
# One game of 10 MB: a few moves around a long comment.
python3 - "$work/big.pgn" <<'PY'
import sys
line = "a comment line of the very long game, with words and more words to fill it up\n"
with open(sys.argv[1], "w") as out:
    out.write('[Event "long"]\n[White "A"]\n[Black "B"]\n[Result "1-0"]\n\n1.e4 e5 2.Nf3 Nc6 {\n')
    out.write(line * (10 * 1024 * 1024 // len(line)))
    out.write("} 3.Bb5 a6 1-0\n")
PY

for rule in ply position; do
    read -r index_seconds index_mb _ <<< "$(run 1 "$work/empty.pgn" "$rule")"
    echo "--match $rule: index of $eco built in memory: ${index_seconds} s, ${index_mb} MB"
    for input in small large; do
        for threads in 1 "$cores"; do
            read -r seconds mb games <<< "$(run "$threads" "$work/$input.pgn" "$rule")"
            # The index is built while the first games are read (with more than one thread), so the
            # time beyond the index build is less than the classification takes; the whole run's rate
            # is given beside it.
            rate=$(awk -v g="$games" -v s="$seconds" -v i="$index_seconds" \
                'BEGIN { t = s - i; if (t <= 0) t = s; printf "%d", g / t }')
            whole=$(awk -v g="$games" -v s="$seconds" 'BEGIN { printf "%d", g / s }')
            printf '%-8s %7d games, -j %-3d %6.2f s  %8d games/s (without the index build; %d with it)  peak %4d MB\n' \
                "$rule" "$games" "$threads" "$seconds" "$rate" "$whole" "$mb"
            if [ "$threads" = 1 ]; then one_rate=$rate; fi
        done
        awk -v a="$rate" -v o="$one_rate" -v c="$cores" \
            'BEGIN { printf "  -j %d: %.1f times one thread\n", c, a / o }'
    done
done
# Scaling on the large file: the median of 5 runs for each number of threads, with the load average
# of the machine beside it (other work on the machine takes cores from the run). The output goes to a
# null device of the script's own (made with mknod; a file when that is refused), and once more with
# --select none, so that writing, classifying and reading can be told apart.
sink="$work/null"
mknod "$sink" c 1 3 2>/dev/null || sink="$work/sink.pgn"
median_run() {
    local threads=$1; shift
    for _ in 1 2 3 4 5; do
        /usr/bin/time -f "%e" -o "$work/time" "$command" -j "$threads" --master "$eco" "$@" "$work/large.pgn" \
            2>"$work/median.err" >"$work/median.out"
        cat "$work/time"
    done | sort -n | sed -n 3p
}
threads_list="1 2 4 8"
[ "$cores" -gt 8 ] && threads_list="$threads_list $cores"
for threads in $threads_list; do
    load=$(cut -d ' ' -f 1 /proc/loadavg)
    seconds=$(median_run "$threads" -o "$sink")
    quiet=$(median_run "$threads" --select none -o "$sink")
    [ "$threads" = 1 ] && one_seconds=$seconds
    awk -v t="$threads" -v s="$seconds" -v q="$quiet" -v o="$one_seconds" -v l="$load" 'BEGIN {
        printf "scaling  -j %-3d %6.3f s (%.1f times -j 1), --select none %6.3f s  (load average %s)\n",
            t, s, o / s, q, l }'
    [ "$threads" = "$cores" ] && cores_seconds=$seconds
done
# What the machine itself gives: as many runs of -j 1 at once as it has cores, each over the whole
# large file, the median of 3 tries. Their work in the time of one run alone bounds what one run on
# all cores can reach: the cores share caches and memory, and a virtual machine its host.
if [ "$cores" -gt 1 ]; then
    at_once() {
        local start end
        start=$(date +%s.%N)
        for _ in $(seq "$cores"); do
            "$command" -j 1 --master "$eco" -o "$sink" "$work/large.pgn" 2>>"$work/at-once.err" &
        done
        wait
        end=$(date +%s.%N)
        awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
    }
    together=$(for _ in 1 2 3; do at_once; done | sort -n | sed -n 2p)
    awk -v c="$cores" -v t="$together" -v o="$one_seconds" -v s="$cores_seconds" 'BEGIN {
        printf "machine  %d runs of -j 1 at once %6.3f s: %.1f times one run alone, the most that -j %d can reach; it reaches %.0f%% of it\n",
            c, t, c * o / t, c, 100 * (o / s) / (c * o / t) }'
fi

read -r big_seconds big_mb _ <<< "$(run 1 "$work/big.pgn")"
echo "one game of $(( $(stat -c %s "$work/big.pgn") / 1048576 )) MB, -j 1: ${big_seconds} s, peak ${big_mb} MB"

pgn_extract=$(command -v pgn-extract || { [ -x /usr/games/pgn-extract ] && echo /usr/games/pgn-extract; } || true)
if [ -n "$pgn_extract" ]; then
    /usr/bin/time -f "%e %M" -o "$work/time" "$pgn_extract" -s -e"$work/eco.pgn" -o "$work/pe.pgn" \
        "$work/large.pgn" 2> "$work/pe.log" || true
    read -r pe_seconds pe_kb < "$work/time"
    read -r k_seconds _ _ <<< "$(run 1 "$work/large.pgn")"
    awk -v p="$pe_seconds" -v k="$k_seconds" -v g="$(grep -c '^\[Event ' "$work/large.pgn")" 'BEGIN {
        printf "pgn-extract -e, the large file: %.2f s (%d games/s); kelmarix-classify -j 1: %.2f s, %.2f of its time\n",
            p, g / p, k, k / p }'
else
    echo "pgn-extract is not installed (Debian package pgn-extract): no comparison"
fi
