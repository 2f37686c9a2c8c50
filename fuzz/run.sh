#!/usr/bin/env bash
# Builds the fuzz targets with clang in a build folder of their own, seeds their corpora and runs each
# target for a bounded time (default 60 seconds), printing the executions and the coverage reached.
# Fails when any target finds a crash, a hang or a sanitizer report; its input is then in
# <build>/artifacts/<target>/.
#
#     bash fuzz/run.sh [seconds]
#
# KELMARIX_FUZZ_BUILD names the build folder (default build-fuzz beside the sources),
# KELMARIX_FUZZ_JOBS the build's parallel jobs and KELMARIX_SHARED_DATA the shared test data (default
# ../shared/data beside the sources); KELMARIX_FUZZ_TARGETS lists the targets to run, when not all.
# Seeds come from the committed fuzz/corpus/<target>/
# and fuzz/regressions/<target>/, the test fixtures and, when present, the shared test data.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="${KELMARIX_FUZZ_BUILD:-$root/build-fuzz}"
jobs="${KELMARIX_FUZZ_JOBS:-$(nproc)}"
shared="${KELMARIX_SHARED_DATA:-$root/../shared/data}"

all_targets=(settings line_master game_file tag_section move_text index eco_sources pgn_stream replay_twins
    position)
targets=("${all_targets[@]}")
# KELMARIX_FUZZ_TARGETS, when set, runs only the targets it names.
if [ -n "${KELMARIX_FUZZ_TARGETS:-}" ]; then read -r -a targets <<<"$KELMARIX_FUZZ_TARGETS"; fi
# Greatest input length per target: a settings line is short, the index pairs and game files long.
declare -A max_len=([settings]=1024 [line_master]=8192 [game_file]=16384 [tag_section]=4096
    [move_text]=8192 [index]=16384 [eco_sources]=8192 [pgn_stream]=16384 [replay_twins]=4096 [position]=2048)
declare -A dict=([line_master]=pgn [game_file]=pgn [tag_section]=pgn [move_text]=pgn [eco_sources]=pgn
    [pgn_stream]=pgn [replay_twins]=pgn [position]=pgn)

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELMARIX_TESTS=OFF -DKELMARIX_BENCH=OFF -DKELMARIX_FUZZ=ON >/dev/null
build_targets=(index_seeds kelmarix-import)
for t in "${targets[@]}"; do build_targets+=("${t}_fuzz"); done
cmake --build "$build" -j"$jobs" --target "${build_targets[@]}" >/dev/null

# ---- Seeds, made afresh on every run ----
seeds="$build/seeds"
rm -rf "$seeds"
for t in "${all_targets[@]}"; do mkdir -p "$seeds/$t"; done

# Splits PGN files into games: each game whole (game_file), in the reader's form of lines joined by
# carriage returns (tag_section) and its move text alone in that form (move_text); at most $1 games
# from each file.
split_games() {
    local limit="$1"
    shift
    for file in "$@"; do
        LC_ALL=C awk -v limit="$limit" -v base="$(basename "$file" .pgn)" -v out="$seeds" '
            function flush() {
                if (game == "") return
                n++
                name = base "-" n
                printf "%s", game > (out "/game_file/" name); close(out "/game_file/" name)
                printf "%s", form > (out "/tag_section/" name); close(out "/tag_section/" name)
                if (moves != "") { printf "%s", moves > (out "/move_text/" name); close(out "/move_text/" name) }
                game = ""; form = ""; moves = ""
            }
            { sub(/\r$/, "") }
            /^\[/ && !intags { flush(); if (n >= limit) exit; intags = 1 }
            !/^\[/ && $0 != "" { intags = 0; moves = moves (moves == "" ? "" : "\r") $0 }
            { game = game $0 "\r\n" }
            $0 != "" { form = form (form == "" ? "" : "\r") $0 }
            END { if (n < limit) flush() }
        ' "$file"
    done
}

cp "$root/samples/Trial.txt" "$seeds/game_file/samples-Trial.txt"
split_games 12 "$root/samples/Trial.txt"
eco_lists=("$root"/convert/tests/fixtures/eco/*)
if [ -d "$shared" ]; then
    split_games 25 "$shared"/pgn/*.pgn
    split_games 25 "$shared"/pgn/edge/*.pgn
    # The first openings of each ECO list, header included: whole lists are too long to mutate well.
    for list in "$shared"/eco/*.tsv; do
        head -n 40 "$list" >"$seeds/eco_sources/$(basename "$list")"
        eco_lists+=("$seeds/eco_sources/$(basename "$list")")
    done
fi
if [ -r /usr/share/scid/data/scid.eco ]; then
    head -n 120 /usr/share/scid/data/scid.eco >"$seeds/eco_sources/scid.eco"
    eco_lists+=("$seeds/eco_sources/scid.eco")
fi
cp "$root"/convert/tests/fixtures/eco/* "$seeds/eco_sources/"
# The replay twins take the move texts too (their generated move streams are committed seeds).
cp "$seeds"/move_text/* "$seeds/replay_twins/" 2>/dev/null || true
# The streaming reader takes the game files, a few of them compressed.
cp "$seeds"/game_file/* "$seeds/pgn_stream/"
for file in "$seeds"/game_file/*-1; do
    [ -e "$file" ] || continue
    gzip -c "$file" >"$seeds/pgn_stream/$(basename "$file").gz"
    if command -v zstd >/dev/null; then zstd -q -c "$file" >"$seeds/pgn_stream/$(basename "$file").zst"; fi
done
# Line Masters imported from the ECO lists, and index pairs built from them.
for list in "${eco_lists[@]}"; do
    "$build/apps/kelmarix-import" "$list" "$seeds/line_master/$(basename "$list").txt" >"$seeds/import.log" 2>&1 ||
        rm -f "$seeds/line_master/$(basename "$list").txt"
done
"$build/fuzz/index_seeds" "$seeds/index" "${eco_lists[@]}" >"$seeds/index_seeds.log"

# ---- Runs ----
failed=()
printf '%-12s %10s %8s %8s\n' target executions cov ft
for t in "${targets[@]}"; do
    corpus="$build/corpus/$t"
    artifacts="$build/artifacts/$t"
    log="$build/logs/$t.log"
    mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
    options=(-max_total_time="$seconds" -max_len="${max_len[$t]}" -timeout=25 -rss_limit_mb=4096
        -print_final_stats=1 -artifact_prefix="$artifacts/")
    [ -n "${dict[$t]:-}" ] && options+=(-dict="$root/fuzz/dicts/${dict[$t]}.dict")
    dirs=("$corpus" "$seeds/$t")
    for extra in "$root/fuzz/corpus/$t" "$root/fuzz/regressions/$t"; do
        [ -d "$extra" ] && dirs+=("$extra")
    done
    status=0
    "$build/fuzz/${t}_fuzz" "${options[@]}" "${dirs[@]}" >"$log" 2>&1 || status=$?
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    stats="$(grep -aE '^#[0-9]+.*cov: ' "$log" | tail -n 1 || true)"
    cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$stats")"
    ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$stats")"
    printf '%-12s %10s %8s %8s\n' "$t" "${runs:-?}" "${cov:-?}" "${ft:-?}"
    if [ "$status" -ne 0 ]; then
        failed+=("$t")
        echo "---- $t failed (exit $status); last lines of $log:"
        tail -n 40 "$log"
        echo "---- inputs kept in $artifacts:"
        ls "$artifacts"
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "Fuzzing found faults in: ${failed[*]}"
    exit 1
fi
echo "Fuzzing found no fault in ${#targets[@]} targets (${seconds} s each)."
