#!/usr/bin/env bash
# Runs every benchmark of a build folder configured with -DKELMARIX_BENCH=ON and prints one markdown
# table: a row per measurement (what, figure, unit, items) under a line naming the machine.
#
#   bench/run-all.sh [--build] [BUILD-FOLDER]      (default: build/ at the top of the checkout)
#
# Nothing is built unless --build is given; it then builds the benchmark programs, kelmarix,
# kelmarix-import and kelmarix-classify in the folder (configuring it for a release build with
# benchmarks when it has no configuration yet; CMAKE_BUILD_PARALLEL_LEVEL sets the jobs). The master
# of the Phase III runs is Debian's ECO list /usr/share/scid/data/scid.eco (package scid-data)
# imported by kelmarix-import. Each benchmark runs 5 repetitions; the table gives their median and
# their spread (coefficient of variation). The whole Phase III run of the real binary is prepared as
# scripts/run.sh prepares a working folder, with 4000 games of the shared collections as Trial.txt,
# and timed 5 times (wall time, and peak memory by /usr/bin/time). kelmarix-classify is measured by
# bench/classify-batch.sh on one thread and on all cores, and over games with a clock comment after
# every move (plain, gzip, zstd) by bench/clocked-batch.sh.
# Exit code 0 when every row has data, 1 otherwise.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

build_first=0
build=""
for arg in "$@"; do
    case "$arg" in
        --build) build_first=1 ;;
        -h | --help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "run-all.sh: unknown option $arg" >&2; exit 2 ;;
        *) build="$arg" ;;
    esac
done
build="$(cd "${build:-$root/build}" 2>/dev/null && pwd || echo "${build:-$root/build}")"

if [ "$build_first" = 1 ]; then
    if [ ! -e "$build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELMARIX_SANITIZE=OFF \
            -DKELMARIX_TESTS=OFF -DKELMARIX_BENCH=ON >/dev/null
    else
        cmake -S "$root" -B "$build" -DKELMARIX_BENCH=ON >/dev/null
    fi
    targets=(kelmarix kelmarix-import kelmarix-classify)
    for source in "$root"/bench/*_bench.cpp; do targets+=("$(basename "$source" .cpp)"); done
    cmake --build "$build" --target "${targets[@]}" >&2
fi

shopt -s nullglob
programs=("$build"/bench/*_bench)
if [ ${#programs[@]} -eq 0 ]; then
    echo "run-all.sh: no benchmark programs in $build/bench: configure with -DKELMARIX_BENCH=ON and" \
         "build them, or give --build" >&2
    exit 2
fi

results="$(mktemp -d "${TMPDIR:-/tmp}/kelmarix-bench.XXXXXX")"
trap 'rm -rf "$results"' EXIT

load() { cut -d' ' -f1-3 /proc/loadavg; }
{
    echo "cpu $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
    echo "cores $(nproc)"
    compiler="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)"
    echo "compiler $("${compiler:-c++}" --version 2>/dev/null | head -n 1)"
    echo "build_type $(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)"
    echo "load_start $(load)"
    echo "date $(date -u '+%Y-%m-%d %H:%M UTC')"
} >"$results/machine.txt"

# The Line Master of the Phase III runs: the full ECO list imported.
eco=/usr/share/scid/data/scid.eco
master=""
master_problem=""
if [ ! -r "$eco" ]; then
    master_problem="no $eco (package scid-data) to import the master from"
elif [ ! -x "$build/apps/kelmarix-import" ]; then
    master_problem="kelmarix-import is not built in $build"
elif "$build/apps/kelmarix-import" "$eco" "$results/ECOMast.txt" >"$results/import.log" 2>&1; then
    master="$results/ECOMast.txt"
else
    master_problem="the import of $eco failed (see kelmarix-import)"
fi

for program in "${programs[@]}"; do
    name="$(basename "$program")"
    extra=()
    if [ "$name" = classify_phasethree_bench ]; then
        if [ -z "$master" ]; then
            echo "$master_problem" >"$results/$name.status"
            continue
        fi
        extra=(--master "$master")
    fi
    echo "running $name ..." >&2
    status=0
    "$program" "${extra[@]}" --benchmark_min_time=0.5 --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true --benchmark_out="$results/$name.json" \
        --benchmark_out_format=json >"$results/$name.log" 2>&1 || status=$?
    [ "$status" = 0 ] || echo "$name exited with code $status" >"$results/$name.status"
done

# The first 4000 games of the shared collections (files in name order), as the Phase III benchmark
# takes them.
shared="$(sed -n 's/^KELMARIX_SHARED_DATA:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)"
shared="${shared:-$root/../shared/data}"
first_games() {
    local files=("$shared/pgn"/*.pgn)
    [ ${#files[@]} -gt 0 ] || return 1
    mapfile -t files < <(printf '%s\n' "${files[@]}" | LC_ALL=C sort)
    LC_ALL=C awk '/^\[Event /{ if (++games > 4000) exit } { print }' "${files[@]}"
}

# The whole Phase III run of the real binary in a working folder prepared as scripts/run.sh does:
# ECOMast.txt imported, the index built by the program's Phase II, the games as Trial.txt; then
# Phase III chosen on the settings screen and started, "a" at the first skip menu skips the review of
# all games, and Enter after " Done. Press Enter... ".
kelmarix_run() {
    local out="$results/kelmarix-run.txt" work="$results/work" kelmarix="$build/apps/kelmarix"
    if [ ! -x "$kelmarix" ]; then echo "status kelmarix is not built in $build" >"$out"; return; fi
    if [ -z "$master" ]; then echo "status $master_problem" >"$out"; return; fi
    if [ ! -x /usr/bin/time ]; then echo "status no /usr/bin/time (package time)" >"$out"; return; fi
    mkdir -p "$work"
    cp "$master" "$work/ECOMast.txt"
    if ! first_games >"$work/Trial.txt" || [ ! -s "$work/Trial.txt" ]; then
        echo "status no games: the shared game collections are missing" >"$out"
        return
    fi
    (cd "$work" && printf '\n\n\n' | "$kelmarix" >phase2.log 2>&1) || true
    if [ ! -e "$work/Kelmarix.NX2" ]; then echo "status Phase II of kelmarix built no index" >"$out"; return; fi
    cp "$work/Kelmarix.INI" "$work/settings-after-phase2"
    local walls="" peaks="" games="" start end
    for _ in 1 2 3 4 5; do
        rm -f "$work/TrialOut.txt"
        cp "$work/settings-after-phase2" "$work/Kelmarix.INI"
        start=$(date +%s%N)
        (cd "$work" && printf '1\n3\n\na\n\n' |
            /usr/bin/time -f %M -o peak.txt "$kelmarix" >phase3.log 2>&1) || true
        end=$(date +%s%N)
        games="$(sed -n 's/^ \([0-9]*\) written to TrialOut.txt.*/\1/p' "$work/phase3.log" | tail -n 1)"
        if [ -z "$games" ]; then echo "status Phase III of kelmarix wrote no games" >"$out"; return; fi
        walls+=" $(((end - start) / 1000))"
        peaks+=" $(tail -n 1 "$work/peak.txt")"
    done
    {
        echo "status ok"
        echo "wall_ms $(for w in $walls; do awk -v u="$w" 'BEGIN { printf "%.1f ", u / 1000 }'; done)"
        echo "peak_kib$peaks"
        echo "games $games"
    } >"$out"
}
echo "running kelmarix, Phase III ..." >&2
kelmarix_run

# kelmarix-classify on one thread and on all cores, by its own benchmark script.
batch="$root/bench/classify-batch.sh"
if [ ! -e "$batch" ]; then
    echo "not measured: bench/classify-batch.sh is not in this checkout" >"$results/classify-batch.status"
elif [ ! -x "$build/apps/kelmarix-classify" ]; then
    echo "kelmarix-classify is not built in $build" >"$results/classify-batch.status"
else
    echo "running kelmarix-classify ..." >&2
    status=0
    bash "$batch" "$build" >"$results/classify-batch.txt" 2>&1 || status=$?
    [ "$status" = 0 ] || echo "bench/classify-batch.sh exited with code $status" >"$results/classify-batch.status"
fi

# kelmarix-classify over clocked games, plain and compressed, beside the tools that only read the
# bytes, by bench/clocked-batch.sh (100,000 and 1,000,000 games).
clocked="$root/bench/clocked-batch.sh"
if [ ! -x "$build/apps/kelmarix-classify" ]; then
    echo "kelmarix-classify is not built in $build" >"$results/clocked-batch.status"
else
    echo "running kelmarix-classify over clocked games ..." >&2
    status=0
    bash "$clocked" "$build" >"$results/clocked-batch.txt" 2>&1 || status=$?
    [ "$status" = 0 ] || echo "bench/clocked-batch.sh exited with code $status" >"$results/clocked-batch.status"
fi

echo "load_end $(load)" >>"$results/machine.txt"
python3 "$root/bench/bench-table.py" "$results"
