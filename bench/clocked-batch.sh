#!/usr/bin/env bash
# kelmarix-classify over games in the form of the large online archives, beside the tools that only
# read the same bytes. bench/clocked-games.py writes the shared collections with a clock comment after
# every move (an evaluation too in one game of ten), repeated to each number of games asked for
# (default 100000 and 1000000), as five files: plain, gzip (one member, by pigz), gzip in members of
# 8 MB, zstd (one frame) and zstd in frames (by pzstd). For each, the median wall time of 3 runs of:
# cat, grep -c '^\[Event ' and pgn-extract -e (an ECO file made from scid.eco; only up to 100,000
# games, a million take it minutes) on the plain file; pigz -dc and zstd -dc on the compressed ones;
# kelmarix-classify --master scid.eco on one thread over the plain file, on all cores over every file,
# to a null device of the script's own (made with mknod), on all cores over the plain file to a file,
# and on all cores over the zstd file through zstd -T8 into a file; up to 100,000 games, as many runs
# of -j 1 at once as there are cores (the median of 3 tries), the most that -j N can reach. Each line
# of kelmarix-classify gives its peak memory and its time as a share of the yardstick of the same
# input. The output over each compressed file is checked to be that over the plain file, byte for
# byte; the script stops with exit code 1 when it is not.
#   Usage: bench/clocked-batch.sh [BUILD] [GAMES...]
# BUILD is a release build folder holding apps/kelmarix-classify (default build). The files are made
# in a temporary folder (TMPDIR) and removed at the end; a million games take about 7 GB in all.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)
command="$build/apps/kelmarix-classify"
eco=/usr/share/scid/data/scid.eco
shared_data="$(sed -n 's/^KELMARIX_SHARED_DATA:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)"
shared="${shared_data:-$root/../shared/data}/pgn"

[ -x "$command" ] || { echo "no $command: build it first (cmake --build $build --target kelmarix-classify)"; exit 1; }
[ -r "$eco" ] || { echo "no $eco: install the Debian package scid-data"; exit 1; }
[ -d "$shared" ] || { echo "no shared games in $shared"; exit 1; }
[ -x /usr/bin/time ] || { echo "no /usr/bin/time: install the Debian package time"; exit 1; }
for tool in pigz zstd pzstd python3; do
    command -v "$tool" >/dev/null || { echo "no $tool: install the Debian package of $tool"; exit 1; }
done
pgn_extract=$(command -v pgn-extract || { [ -x /usr/games/pgn-extract ] && echo /usr/games/pgn-extract; } || true)

work="$(mktemp -d "${TMPDIR:-/tmp}/kelmarix-clocked.XXXXXX")"
trap 'rm -rf "$work"' EXIT
sink="$work/null"
mknod "$sink" c 1 3 2>/dev/null || sink="$work/sink.pgn"
cores=$(nproc)
# The compressors use at most 6 threads, so as not to take a shared machine's every core.
squeeze=$((cores < 6 ? cores : 6))
python3 "$root/bench/eco-to-pgn.py" "$eco" >"$work/eco.pgn"
mapfile -t collections < <(printf '%s\n' "$shared"/*.pgn | LC_ALL=C sort)

# Seconds of one run of the command given (its standard output to the file $out, default the sink);
# the peak memory in MB of the last run in $work/peak.
out="$sink"
once() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/peak" "$@" >"$out" 2>"$work/stderr" || {
        echo "failed: $* ($(tail -n 1 "$work/stderr"))" >&2
        return 1
    }
    end=$(date +%s%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'
}
median() {
    local runs=()
    local seconds
    for _ in 1 2 3; do
        seconds=$(once "$@") || return 1
        runs+=("$seconds")
    done
    printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p
}
peak_mb() { echo $(($(tail -n 1 "$work/peak") / 1024)); }
mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.0f", b / 1048576 }'; }
# Fails unless the output of kelmarix-classify on all cores over the file given is that of the plain
# file ($work/out.pgn), byte for byte.
same_output() {
    "$command" --master "$eco" -j "$cores" "$1" 2>"$work/stderr" | cmp -s - "$work/out.pgn" || {
        echo "clocked $games games: the output of kelmarix-classify over $(basename "$1") differs from that of the plain file"
        exit 1
    }
}

for games in "${sizes[@]}"; do
    plain="$work/clocked.pgn"
    python3 "$root/bench/clocked-games.py" --games "$games" -o "$plain" "${collections[@]}"
    pigz -p "$squeeze" -c "$plain" >"$plain.gz"
    split -b 8M --filter="pigz -p $squeeze -c" "$plain" >"$work/members.pgn.gz"
    zstd -q -T"$squeeze" -c "$plain" >"$plain.zst"
    pzstd -q -p "$squeeze" -c "$plain" >"$work/frames.pgn.zst"
    label=$(printf "%'d" "$games")
    # Prints one line: the input, the program, its seconds; for kelmarix-classify its peak memory and
    # its time against each yardstick given as "name seconds".
    line() {
        local form=$1 file=$2 what=$3 seconds=$4 peak=$5
        shift 5
        local text
        text=$(printf 'clocked %s games, %s (%s MB): %s %s s' "$label" "$form" "$(mb "$file")" "$what" "$seconds")
        [ -z "$peak" ] || text+=" (peak $peak MB)"
        local against=()
        while [ $# -ge 2 ]; do
            against+=("$(awk -v s="$seconds" -v y="$2" -v n="$1" 'BEGIN { printf "%.2f of %s", s / y, n }')")
            shift 2
        done
        [ ${#against[@]} -eq 0 ] || text+=": $(IFS=,; echo "${against[*]}" | sed 's/,/, /g')"
        echo "$text"
    }

    cat_s=$(median cat "$plain")
    line plain "$plain" cat "$cat_s" ""
    grep_s=$(out="$work/count" median grep -c '^\[Event ' "$plain")
    line plain "$plain" "grep -c '^\\[Event '" "$grep_s" ""
    peer=()
    if [ -n "$pgn_extract" ] && [ "$games" -le 100000 ]; then
        pe_s=$(median "$pgn_extract" -s -e"$work/eco.pgn" -o "$work/pe.pgn" "$plain")
        line plain "$plain" "pgn-extract -e" "$pe_s" ""
        peer=("pgn-extract -e" "$pe_s")
    fi
    one_s=$(median "$command" --master "$eco" -j 1 -o "$sink" "$plain")
    line plain "$plain" "kelmarix-classify -j 1" "$one_s" "$(peak_mb)" "${peer[@]}" cat "$cat_s"
    all_s=$(median "$command" --master "$eco" -j "$cores" -o "$sink" "$plain")
    line plain "$plain" "kelmarix-classify -j $cores" "$all_s" "$(peak_mb)" "kelmarix-classify -j 1" "$one_s" cat "$cat_s"
    # As many runs of -j 1 at once as there are cores: their work in the time of one run alone is the
    # most that one run on all cores can reach on this machine (only up to 100,000 games).
    if [ "$cores" -gt 1 ] && [ "$games" -le 100000 ]; then
        at_once() {
            local start end
            start=$(date +%s%N)
            for _ in $(seq "$cores"); do
                "$command" --master "$eco" -j 1 -o "$sink" "$plain" 2>>"$work/at-once.err" &
            done
            wait
            end=$(date +%s%N)
            awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'
        }
        together=$(for _ in 1 2 3; do at_once; done | sort -n | sed -n 2p)
        awk -v c="$cores" -v t="$together" -v o="$one_s" -v s="$all_s" -v g="$label" -v m="$(mb "$plain")" 'BEGIN {
            printf "clocked %s games, plain (%s MB): %d runs of kelmarix-classify -j 1 at once %.3f s: %.1f times one run alone; -j %d reaches %.2f of it\n",
                g, m, c, t, c * o / t, c, (o / s) / (c * o / t) }'
    fi
    file_s=$(median "$command" --master "$eco" -j "$cores" -o "$work/out.pgn" "$plain")
    line plain "$plain" "kelmarix-classify -j $cores -o file" "$file_s" "$(peak_mb)" "the same to a device" "$all_s"

    for form in gzip "gzip in members"; do
        file="$plain.gz"
        [ "$form" = gzip ] || file="$work/members.pgn.gz"
        dec_s=$(median pigz -dc "$file")
        line "$form" "$file" "pigz -dc" "$dec_s" ""
        run_s=$(median "$command" --master "$eco" -j "$cores" -o "$sink" "$file")
        line "$form" "$file" "kelmarix-classify -j $cores" "$run_s" "$(peak_mb)" "pigz -dc" "$dec_s" \
            "the plain file" "$all_s"
        same_output "$file"
    done
    for form in zstd "zstd in frames"; do
        file="$plain.zst"
        [ "$form" = zstd ] || file="$work/frames.pgn.zst"
        dec_s=$(median zstd -dc "$file")
        line "$form" "$file" "zstd -dc" "$dec_s" ""
        run_s=$(median "$command" --master "$eco" -j "$cores" -o "$sink" "$file")
        line "$form" "$file" "kelmarix-classify -j $cores" "$run_s" "$(peak_mb)" "zstd -dc" "$dec_s" \
            "the plain file" "$all_s"
        same_output "$file"
        if [ "$form" = zstd ]; then
            zstd_dec_s=$dec_s
        fi
    done
    # From zstd to zstd: the output compressed by zstd on 8 threads behind a pipe.
    pipe_s=$(out="$work/out.zst" median bash -c '"$1" --master "$2" -j "$3" "$4" | zstd -q -T8 -c' _ "$command" "$eco" "$cores" \
        "$plain.zst")
    line zstd "$plain.zst" "kelmarix-classify -j $cores | zstd -T8" "$pipe_s" "" "zstd -dc" "$zstd_dec_s"
    zstd -dc "$work/out.zst" | cmp -s - "$work/out.pgn" || {
        echo "clocked $games games: the output through zstd -T8 differs from that of the plain file"
        exit 1
    }
    rm -f "$plain" "$plain.gz" "$plain.zst" "$work/members.pgn.gz" "$work/frames.pgn.zst" "$work/out.pgn" \
        "$work/pe.pgn" "$work/out.zst"
done
