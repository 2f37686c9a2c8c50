#!/usr/bin/env python3
"""Checks bench/clocked-games.py.

usage: clocked_games_test.py fixture SOURCE-DIR WORK-DIR
       clocked_games_test.py shared SOURCE-DIR WORK-DIR KELMARIX-CLASSIFY SHARED-DATA-DIR

"fixture": a small PGN file with a byte-order mark, comments, variations, glyphs, several
move-number styles, castling written with zeros, CR LF line ends and a game without moves, written as clocked games: the games' count, tags, moves, numbering,
clocks and evaluations, the repetition and its determinism, and the errors.
"shared": the shared collections written as clocked games classify as the collections themselves
(the same report for every game); exit 77 (skipped) without the shared data or the ECO list.
"""
import os
import re
import subprocess
import sys

FIXTURE = (
    "\xef\xbb\xbf"
    '[Event "First"]\r\n[White "A"]\r\n[Black "B"]\r\n[Result "1-0"]\r\n[WhiteElo ""]\r\n\r\n'
    "1.e4 {a comment\r\nover two lines} e5 2. Nf3 $1 Nc6 (2...d6 3.d4 (3.Bc4 Be7) exd4) 3.Bb5!? a6\r\n"
    "4. Ba4 ; the rest of the line\r\n4... Nf6 5.0-0 Be7 6.Re1+ 1-0\r\n\r\n"
    '[Event "Second"]\r\n[White "C"]\r\n[Black "D"]\r\n[Result "0-1"]\r\n\r\n'
    "1. d4 Nf6 2. c4 g6 3. Nc3 d5 4. cxd5 Nxd5 5. e4 Nxc3 6. bxc3 Bg7 7. Qa4+ c6 8. Qb3 Qxd4 0-1\r\n\r\n"
    '[Event "Forfeit"]\r\n[White "E"]\r\n[Black "F"]\r\n[Result "1/2-1/2"]\r\n\r\n1/2-1/2\r\n'
)
EXPECTED = [
    ({"Event": "First", "White": "A", "Black": "B", "Result": "1-0", "WhiteElo": ""},
     "e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1+".split(), "1-0"),
    ({"Event": "Second", "White": "C", "Black": "D", "Result": "0-1"},
     "d4 Nf6 c4 g6 Nc3 d5 cxd5 Nxd5 e4 Nxc3 bxc3 Bg7 Qa4+ c6 Qb3 Qxd4".split(), "0-1"),
    ({"Event": "Forfeit", "White": "E", "Black": "F", "Result": "1/2-1/2"}, [], "1/2-1/2"),
]
TAG = re.compile(r'^\[(\w+) "(.*)"\]$')
MOVE = re.compile(r"(\d+)(\.|\.\.\.) (\S+) \{ (?:\[%eval (-?\d+\.\d\d|#-?\d)\] )?\[%clk (\d+):(\d\d):(\d\d)\] \}")
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def generate(source, *args):
    script = os.path.join(source, "bench", "clocked-games.py")
    return subprocess.run([sys.executable, script, *args], capture_output=True)


def parse(text):
    """(tags, [(number, dots, move, eval, seconds)], result) of each game written."""
    games = []
    parts = text.split("\n\n")
    check(parts[-1] == "", "the output does not end with an empty line")
    parts = parts[:-1]
    check(len(parts) % 2 == 0, "the output is not tag sections and move lines in turn")
    for i in range(0, len(parts) - 1, 2):
        tags = {}
        for line in parts[i].split("\n"):
            m = TAG.match(line)
            check(m is not None, f"not a tag line: {line!r}")
            if m:
                tags[m.group(1)] = m.group(2)
        line = parts[i + 1]
        check("\n" not in line, "the moves of a game are not on one line")
        moves, rest = [], line
        while True:
            m = MOVE.match(rest)
            if not m:
                break
            number, dots, move, value, h, mm, ss = m.groups()
            moves.append((int(number), dots, move, value, int(h) * 3600 + int(mm) * 60 + int(ss)))
            rest = rest[m.end():].lstrip(" ")
        games.append((tags, moves, rest))
    return games


def fixture(source, work):
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "fixture.pgn")
    with open(path, "wb") as f:
        f.write(FIXTURE.encode("latin-1"))
    out = os.path.join(work, "clocked.pgn")
    # Two rounds of the three games and one game more; every second game with evaluations.
    run = generate(source, "--games", "7", "--eval-every", "2", "-o", out, path)
    check(run.returncode == 0, f"the generator failed: {run.stderr.decode()}")
    data = open(out, "rb").read()
    check(b"\r" not in data, "a CR is left in the output")
    games = parse(data.decode())
    check(len(games) == 7, f"{len(games)} games written, not 7")
    for n, (tags, moves, result) in enumerate(games):
        want_tags, want_moves, want_result = EXPECTED[n % 3]
        control = tags.pop("TimeControl", "")
        check(re.fullmatch(r"\d+\+\d+", control) is not None, f"game {n + 1}: time control {control!r}")
        check(tags == want_tags, f"game {n + 1}: tags {tags}")
        check([m[2] for m in moves] == want_moves, f"game {n + 1}: moves {[m[2] for m in moves]}")
        check(result == want_result, f"game {n + 1}: {result!r} after the moves, not the result")
        numbering = [(ply // 2 + 1, "." if ply % 2 == 0 else "...") for ply in range(len(moves))]
        check([(m[0], m[1]) for m in moves] == numbering, f"game {n + 1}: move numbers {moves}")
        # Every second game of the input, in each round alike.
        with_eval = [m[3] is not None for m in moves]
        wanted = n % 3 % 2 == 0
        check(all(with_eval) if wanted else not any(with_eval),
              f"game {n + 1}: evaluations on {with_eval}, wanted on {'every' if wanted else 'no'} move")
        if control:
            base, increment = map(int, control.split("+"))
            # Each side's clock: never below 0, and at most the base plus what the increments added.
            for ply, m in enumerate(moves):
                check(0 <= m[4] <= base + increment * (ply // 2 + 1), f"game {n + 1}: clock {m[4]} at ply {ply}")
    # The same arguments, the same bytes; another seed, other clocks on the same moves.
    again = os.path.join(work, "again.pgn")
    generate(source, "--games", "7", "--eval-every", "2", "-o", again, path)
    check(open(again, "rb").read() == data, "two runs with the same arguments differ")
    other = generate(source, "--games", "7", "--eval-every", "2", "--seed", "2", path)
    other_games = parse(other.stdout.decode())
    check([[m[2] for m in g[1]] for g in other_games] == [[m[2] for m in g[1]] for g in games],
          "another seed changed the moves")
    check(other.stdout != data, "another seed wrote the same clocks")
    # Without --games each game once; errors for an input without games and a negative count.
    once = parse(generate(source, path).stdout.decode())
    check(len(once) == 3, f"{len(once)} games written without --games, not 3")
    empty = os.path.join(work, "empty.pgn")
    open(empty, "wb").close()
    run = generate(source, empty)
    check(run.returncode != 0 and b"no games" in run.stderr, "an input without games is not refused")
    run = generate(source, "--games", "-1", path)
    check(run.returncode != 0 and run.stdout == b"", "a negative number of games is not refused")


def shared(source, work, command, data):
    eco = "/usr/share/scid/data/scid.eco"
    folder = os.path.join(data, "pgn")
    if not os.path.isdir(folder) or not os.access(eco, os.R_OK):
        print(f"skipped: no {folder} or no {eco}")
        sys.exit(77)
    os.makedirs(work, exist_ok=True)
    files = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".pgn"))
    original = os.path.join(work, "collections.pgn")
    with open(original, "wb") as out:
        for f in files:
            out.write(open(f, "rb").read())
    clocked = os.path.join(work, "clocked.pgn")
    run = generate(source, "-o", clocked, *files)
    check(run.returncode == 0, f"the generator failed: {run.stderr.decode()}")
    reports = []
    for name, path in (("collections", original), ("clocked", clocked)):
        report = os.path.join(work, f"{name}.tsv")
        run = subprocess.run([command, "-q", "--master", eco, "--select", "none", "--report", report, path],
                             capture_output=True)
        check(run.returncode == 0, f"kelmarix-classify failed on {name}: {run.stderr.decode()}")
        # The rows without the file's name.
        reports.append([line.split("\t", 1)[1] for line in open(report, encoding="utf-8", errors="replace")])
    check(len(reports[0]) > 5000, f"{len(reports[0])} report rows of the collections")
    check(reports[0] == reports[1], "the clocked games classify otherwise than the collections: " +
          next((f"{a!r} / {b!r}" for a, b in zip(*reports) if a != b), "a different number of games"))


def main():
    mode, source, work = sys.argv[1:4]
    if mode == "fixture":
        fixture(source, work)
    else:
        shared(source, work, sys.argv[4], sys.argv[5])
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
