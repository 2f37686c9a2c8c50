#!/usr/bin/env python3
"""Turns the results of bench/run-all.sh into one markdown table.

Usage: bench-table.py RESULTS-FOLDER

The folder holds <program>.json (Google Benchmark's JSON output, aggregates of repetitions),
<program>.status (the exit code of a program that ended non-zero), machine.txt, kelmarix-run.txt
(the whole Phase III run of the real binary) and classify-batch.txt or classify-batch.status (the runs
of kelmarix-classify by bench/classify-batch.sh), clocked-batch.txt or clocked-batch.status (those over
clocked games by bench/clocked-batch.sh), as run-all.sh writes them. Every benchmark of every
program becomes a row; one that reported an error reads "no data" with the reason.
"""

import json
import os
import re
import statistics
import sys

# (program, run name) -> (what, how the figure is read). Rows keep this order; benchmarks not named
# here follow with their own names.
KNOWN = [
    ("chess_bench", "BM_ReplayMoveTextPhaseThree",
     "Chess core: ReplayMoveText per game as Phase III (TrmCarAnnNumBrdHsh, 60 plies), all games", "per_ply"),
    ("chess_bench", "BM_ReplaySixtyPlies",
     "Chess core: PlaySanMove + HashPosition + TakeSnapshot, first 60 plies of all games", "per_ply"),
    ("chess_bench", "BM_ReplayWholeGames",
     "Chess core: PlaySanMove + HashPosition + TakeSnapshot, whole games", "per_ply"),
    ("chess_bench", "BM_HashPosition", "Chess core: HashPosition, one position", "cpu"),
    ("chess_bench", "BM_TakeSnapshot", "Chess core: TakeSnapshot, one position", "cpu"),
    ("index_bench", "BM_PhaseTwoTenThousandLines/real_time",
     "Phase II over a 10,000-line master (read, replay, write, sort)", "real"),
    ("classify_phasethree_bench", "BM_PhaseThreeWholeRun/real_time",
     "Phase III over 4000 games, in process (load, replay, match, write)", "real"),
    ("classify_phasethree_bench", "BM_MatchPerGame", "Phase III matching alone, per game", "cpu"),
    ("convert_import_bench", "BM_ImportScidList", "Import of scid.eco, text in memory", "cpu"),
    ("convert_import_bench", "BM_ImportScidFile", "Import of scid.eco, file to file", "real"),
    ("convert_import_bench", "BM_ImportLichessLists", "Import of the five lichess lists", "cpu"),
]


def number(value):
    """A figure with three significant digits, without an exponent."""
    if value >= 100:
        return f"{value:,.0f}"
    if value >= 10:
        return f"{value:.1f}"
    return f"{value:.2f}"


def count(value):
    return f"{int(round(value)):,}"


def load_results(folder):
    """program -> {run name: [entries]}, and program -> exit status text."""
    results, statuses = {}, {}
    for name in sorted(os.listdir(folder)):
        program, ext = os.path.splitext(name)
        path = os.path.join(folder, name)
        if ext == ".json" and program != "kelmarix-run":
            try:
                with open(path) as f:
                    data = json.load(f)
            except (OSError, ValueError):
                continue
            runs = results.setdefault(program, {})
            for entry in data.get("benchmarks", []):
                runs.setdefault(entry.get("run_name", entry["name"]), []).append(entry)
        elif ext == ".status":
            with open(path) as f:
                statuses[program] = f.read().strip()
    return results, statuses


def pick(entries):
    """The median of the repetitions (or the single run) and their coefficient of variation (or
    None); None with the error of a run that failed."""
    for e in entries:
        if e.get("error_occurred"):
            return None, None, e.get("error_message", "error")
    median = next((e for e in entries if e.get("aggregate_name") == "median"), None)
    cv = next((e for e in entries if e.get("aggregate_name") == "cv"), None)
    if median is not None:
        return median, cv, None
    runs = [e for e in entries if e.get("run_type", "iteration") == "iteration"]
    return (runs[0], None, None) if runs else (None, None, "no result")


def items_of(program, run, e):
    """What the measurement processed, from the counters the benchmark reported."""
    def c(key):
        return e.get(key)

    parts = []
    if c("plies per pass") is not None:
        parts.append(f"{count(c('plies per pass'))} plies of {count(c('games'))} games")
        if c("games failed"):
            parts.append(f"{count(c('games failed'))} games failed")
    elif c("lines") is not None and c("plies indexed") is not None:
        parts.append(f"{count(c('lines'))} lines, {count(c('plies indexed'))} plies indexed")
    elif c("lines") is not None:
        parts.append(f"{count(c('lines'))} lines")
    elif c("index lines") is not None:
        parts.append(f"{count(c('games'))} games, index of {count(c('index lines'))} lines")
    elif c("games replayed") is not None:
        parts.append(f"{count(c('games replayed'))} games cycled, {100 * c('matched share'):.0f}% matched")
    elif c("entries read") is not None:
        parts.append(f"{count(c('entries read'))} entries read, {count(c('entries written'))} written")
    else:
        parts.append("1 call")
    if e.get("label"):
        parts.append(e["label"])
    return "; ".join(parts)


def figure_of(how, e, cv):
    """The figure, with the spread of the repetitions (coefficient of variation) when there were any."""
    if how == "per_ply":
        figure, unit, key = number(e["time_per_ply"] * 1e9), "ns/ply", "time_per_ply"
    else:
        key = "real_time" if how == "real" else "cpu_time"
        unit = {"us": "µs"}.get(e["time_unit"], e["time_unit"]) + (" (wall)" if how == "real" else " (CPU)")
        figure = number(e[key])
    if cv is not None and key in cv:
        figure += f" ±{100 * cv[key]:.0f}%"
    return figure, unit


def generic_how(run):
    return "real" if run.endswith("/real_time") else "cpu"


def benchmark_rows(results, statuses):
    rows = []
    known = {(program, run) for program, run, _, _ in KNOWN}
    order = list(KNOWN)
    for program in sorted(results):
        for run in results[program]:
            if (program, run) not in known:
                order.append((program, run, f"{program}: {run}", generic_how(run)))
    for program, run, what, how in order:
        entries = results.get(program, {}).get(run)
        if entries is None:
            reason = statuses.get(program, "program not built or not run")
            rows.append((what, "no data", "", reason))
            continue
        e, cv, error = pick(entries)
        if e is None:
            rows.append((what, "no data", "", error))
            continue
        figure, unit = figure_of(how, e, cv)
        rows.append((what, figure, unit, items_of(program, run, e)))
    return rows


def read_pairs(path):
    pairs = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                key, _, value = line.rstrip("\n").partition(" ")
                pairs[key] = value
    return pairs


def kelmarix_rows(folder):
    run = read_pairs(os.path.join(folder, "kelmarix-run.txt"))
    what_time = "kelmarix, whole Phase III run of the real binary over 4000 games (Trial.txt)"
    what_memory = "kelmarix, peak memory (max RSS) of that run"
    if run.get("status", "no data: not run") != "ok":
        reason = run.get("status", "not run")
        return [(what_time, "no data", "", reason), (what_memory, "no data", "", reason)]
    walls = [float(v) for v in run["wall_ms"].split()]
    peaks = [int(v) for v in run["peak_kib"].split()]
    items = f"{count(float(run['games']))} games written; {len(walls)} runs"
    return [
        (what_time, number(statistics.median(walls)), "ms (wall, median)", items),
        (what_memory, number(max(peaks) / 1024), "MiB (max of runs)", items),
    ]


def classify_command_rows(folder):
    """kelmarix-classify on one thread and on all cores, from the output of bench/classify-batch.sh:
    "N games, -j T   S s   R games/s (without the index build)  peak M MB" per run, and its lines on
    the index build, the scaling, the runs at once, the long game and pgn-extract."""
    what = "kelmarix-classify"
    status_path = os.path.join(folder, "classify-batch.status")
    status = open(status_path).read().strip() if os.path.exists(status_path) else ""
    if status.startswith("not measured"):
        reason = status.partition(": ")[2]
        return [(f"{what} on {threads}", "not measured", "", reason) for threads in ("one thread", "all cores")]
    output_path = os.path.join(folder, "classify-batch.txt")
    lines = open(output_path).read().splitlines() if os.path.exists(output_path) else []
    rows = []
    # Each line may begin with the matching rule ("ply", "position"; "--match ply:" before the index).
    run = re.compile(r"^\s*(?:([a-z]+)\s+)?(\d+) games, -j (\d+)\s+([\d.]+) s\s+(\d+) games/s(.*?)peak\s+(\d+) MB")
    index = re.compile(r"^(?:--match ([a-z]+): )?index of (\S+) built in memory: ([\d.]+) s, (\d+) MB")
    scaling = re.compile(r"^scaling\s+-j (\d+)\s+([\d.]+) s \(([\d.]+) times -j 1\)")
    machine = re.compile(r"^machine\s+(\d+) runs of -j 1 at once\s+([\d.]+) s: ([\d.]+) times one run alone.*"
                         r"reaches (\d+)% of it")
    peer = re.compile(r"^pgn-extract -e, the large file: ([\d.]+) s \((\d+) games/s\); "
                      r"kelmarix-classify -j 1: ([\d.]+) s, ([\d.]+) of its time")
    big = re.compile(r"^one game of (\d+) MB, -j 1: ([\d.]+) s, peak (\d+) MB")
    for line in lines:
        m = big.match(line)
        if m:
            size, seconds, peak = m.groups()
            rows.append((f"{what} -j 1, one game of {size} MB: peak memory", peak, "MB", f"in {seconds} s"))
            continue
        m = scaling.match(line)
        if m:
            threads, seconds, times = m.groups()
            rows.append((f"{what} -j {threads}, whole run with the index build, the large file (median of 5)",
                         seconds, "s", f"{times} times -j 1"))
            continue
        m = machine.match(line)
        if m:
            runs, seconds, times, reached = m.groups()
            rows.append((f"{runs} runs of {what} -j 1 at once: the most that -j {runs} can reach", times,
                         "times one run alone", f"in {seconds} s; -j {runs} reaches {reached}% of it"))
            continue
        m = peer.match(line)
        if m:
            seconds, rate, ours, ratio = m.groups()
            rows.append(("pgn-extract -e, the large file, an ECO file made from the same list", seconds, "s",
                         f"{int(rate):,} games/s; {what} -j 1 takes {ratio} of its time ({ours} s)"))
            continue
        m = run.match(line)
        if m:
            rule, games, threads, seconds, rate, note, peak = m.groups()
            on = "one thread (-j 1)" if threads == "1" else f"all cores (-j {threads})"
            by = f", by {rule}" if rule else ""
            unit = "games/s" + (" (index build excluded)" if "without the index" in note else "")
            rows.append((f"{what} on {on}{by}, {int(games):,} games", count(float(rate)), unit,
                         f"{int(games):,} games in {seconds} s; peak {peak} MB"))
            continue
        m = index.match(line)
        if m:
            rule, source, seconds, peak = m.groups()
            by = f" for matching by {rule}" if rule else ""
            rows.append((f"{what}: index of {os.path.basename(source)}{by} built in memory", seconds, "s",
                         f"peak {peak} MB"))
    if not rows or status:
        reason = status or "no run found in the output of bench/classify-batch.sh"
        detail = lines[-1].strip() if lines else ""
        if detail and not rows:
            reason += f" ({detail})"
        rows = [(f"{what} on {threads}", "no data", "", reason) for threads in ("one thread", "all cores")]
    return rows


def clocked_rows(folder):
    """kelmarix-classify over clocked games, from the output of bench/clocked-batch.sh: "clocked N
    games, FORM (M MB): PROGRAM S s (peak P MB): R of YARDSTICK, ..." per program and input, and the
    line of the runs of -j 1 at once."""
    what = "clocked games"
    status_path = os.path.join(folder, "clocked-batch.status")
    status = open(status_path).read().strip() if os.path.exists(status_path) else ""
    output_path = os.path.join(folder, "clocked-batch.txt")
    lines = open(output_path).read().splitlines() if os.path.exists(output_path) else []
    head = r"^clocked ([\d,]+) games, (.+?) \((\d+) MB\): "
    at_once = re.compile(head + r"(\d+) runs of (.+?) -j 1 at once ([\d.]+) s: ([\d.]+) times one run alone; "
                         r"-j (\d+) reaches ([\d.]+) of it")
    run = re.compile(head + r"(.+?) ([\d.]+) s(?: \(peak (\d+) MB\))?(?:: (.*))?$")
    rows = []
    for line in lines:
        m = at_once.match(line)
        if m:
            games, form, size, runs, program, seconds, times, threads, reached = m.groups()
            rows.append((f"{what}, {games}, {form} ({size} MB): {runs} runs of {program} -j 1 at once, the most "
                         f"that -j {threads} can reach", times, "times one run alone",
                         f"in {seconds} s; -j {threads} reaches {reached} of it"))
            continue
        m = run.match(line)
        if m:
            games, form, size, program, seconds, peak, against = m.groups()
            items = "; ".join(part for part in (f"peak {peak} MB" if peak else "", against or "") if part)
            # A pipe in a cell would end it in the markdown table.
            rows.append((f"{what}, {games}, {form} ({size} MB): {program}".replace("|", "\\|"), seconds,
                         "s (wall, median of 3)", items))
    if not rows or status:
        reason = status or "no run found in the output of bench/clocked-batch.sh"
        detail = lines[-1].strip() if lines else ""
        if detail:
            reason += f" ({detail})"
        rows.append((what, "no data", "", reason))
    return rows


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: bench-table.py RESULTS-FOLDER")
    folder = sys.argv[1]
    results, statuses = load_results(folder)
    machine = read_pairs(os.path.join(folder, "machine.txt"))
    rows = benchmark_rows(results, statuses)
    rows += classify_command_rows(folder)
    rows += clocked_rows(folder)
    rows += kelmarix_rows(folder)

    print(f"Machine: {machine.get('cpu', '?')}, {machine.get('cores', '?')} cores; "
          f"{machine.get('compiler', '?')}, {machine.get('build_type', '?')} build; "
          f"load average {machine.get('load_start', '?')} at the start, {machine.get('load_end', '?')} "
          f"at the end; {machine.get('date', '')}")
    print()
    print("| what | figure | unit | items |")
    print("|---|---:|---|---|")
    for what, figure, unit, items in rows:
        print(f"| {what} | {figure} | {unit} | {items} |")
    missing = sum(1 for _, figure, _, _ in rows if figure == "no data")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
