#!/usr/bin/env python3
"""Speed of the Python module kelmarix over real games, beside kelmarix-classify.

Usage: python3 bench/python-module.py [BUILD] [GAMES]

BUILD is a release build folder holding python/kelmarix*.so and apps/kelmarix-classify (default
build); GAMES the number of games of the file runs (default 100000). The index is the full import of
/usr/share/scid/data/scid.eco (package scid-data); the games are the collections of ../shared/data/pgn
repeated. Measured, each the median of five runs:
  - Index.from_master of scid.eco;
  - Index.classify on one thread, one game after the other (the games' texts made beforehand);
  - classify_file on one thread and on all cores, with and without the games' texts;
  - classify_file on all cores with its output to a Python object's write(str), and by the position
    rule (scid.eco's every entry);
  - kelmarix-classify on the same file, -j 1 and -j all cores, its index build left out.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
TARGET = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
ECO = "/usr/share/scid/data/scid.eco"
SHARED = os.path.join(ROOT, "..", "shared", "data", "pgn")
RUNS = 5

sys.path.insert(0, os.path.join(BUILD, "python"))
try:
    import kelmarix
except ImportError as error:
    sys.exit("no module kelmarix in %s/python (%s): build it first" % (BUILD, error))
for needed in (ECO, SHARED):
    if not os.path.exists(needed):
        sys.exit("no %s" % needed)


def median_seconds(call):
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    cores = os.cpu_count() or 1
    seconds = median_seconds(lambda: kelmarix.Index.from_master(ECO))
    print("Index.from_master(scid.eco): %.3f s" % seconds)
    ix = kelmarix.Index.from_master(ECO)

    once = ""
    for name in sorted(os.listdir(SHARED)):
        if name.endswith(".pgn"):
            with open(os.path.join(SHARED, name), "rb") as f:
                once += f.read().decode("utf-8", "surrogateescape") + "\n"
    games = [r.text for r in ix.classify_all(once, assign="none")]
    copies = -(-TARGET // len(games))

    batch = games * max(1, -(-10000 // len(games)))
    seconds = median_seconds(lambda: [ix.classify(g) for g in batch])
    print("Index.classify, one thread: %d games in %.3f s, %d games/s" % (len(batch), seconds, len(batch) / seconds))

    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "games.pgn")
        with open(path, "wb") as out:
            for _ in range(copies):
                out.write(once.encode("utf-8", "surrogateescape"))
        count = len(games) * copies
        for jobs in (1, cores):
            for with_text in (False, True):
                seconds = median_seconds(lambda: sum(1 for _ in ix.classify_file(path, jobs=jobs, with_text=with_text)))
                print("classify_file, jobs=%d, with_text=%s: %d games in %.3f s, %d games/s"
                      % (jobs, with_text, count, seconds, count / seconds))

        class Sink:
            def __init__(self):
                self.size = 0

            def write(self, text):
                self.size += len(text)

        seconds = median_seconds(lambda: sum(1 for _ in ix.classify_file(path, with_text=False, output=Sink())))
        print("classify_file, jobs=%d, output to an object's write: %d games in %.3f s, %d games/s"
              % (cores, count, seconds, count / seconds))
        seconds = median_seconds(lambda: sum(1 for _ in ix.classify_file(path, with_text=False, match="position")))
        print("classify_file, jobs=%d, match=position: %d games in %.3f s, %d games/s"
              % (cores, count, seconds, count / seconds))

        command = os.path.join(BUILD, "apps", "kelmarix-classify")
        if not os.access(command, os.X_OK):
            print("kelmarix-classify not built in %s: not compared" % BUILD)
            return
        empty = os.path.join(work, "empty.pgn")
        open(empty, "w").close()
        output = os.path.join(work, "out.pgn")

        def classify(jobs, games_file):
            return lambda: subprocess.run([command, "-q", "-j", str(jobs), "--master", ECO, "-o", output, games_file],
                                          check=True)

        index_seconds = median_seconds(classify(1, empty))
        for jobs in (1, cores):
            seconds = median_seconds(classify(jobs, path)) - index_seconds
            print("kelmarix-classify -j %d: %d games in %.3f s without its index build, %d games/s"
                  % (jobs, count, seconds, count / seconds))


if __name__ == "__main__":
    main()
