#!/usr/bin/env python3
"""The agreement of classifications with the games' own codes on three characters.

usage: agreement.py ORIGINAL.pgn CLASSIFIER|LIST=CLASSIFIED.pgn...
ORIGINAL holds the games with their own [ECO] tags; each CLASSIFIED file the same games, in the same
order, classified from a copy without [ECO] tags by CLASSIFIER with the opening list LIST ("-" for a
run that failed). Prints one
table, a row per classifier and a column per list (in the order first given): the share of the games
with an own code whose new code agrees with it on three characters, and their count.
"""
import re
import sys

ECO = re.compile(r'^\[ECO "([^"]*)"\]', re.M)


def codes(name):
    with open(name, encoding="latin-1") as f:
        text = f.read()
    games = re.split(r'^\[Event ', text, flags=re.M)[1:]
    return [(ECO.search(game).group(1).strip() if ECO.search(game) else "") for game in games]


def main():
    own = codes(sys.argv[1])
    with_code = sum(1 for o in own if o)
    rows, columns, cells = [], [], {}
    for argument in sys.argv[2:]:
        label, name = argument.split("=", 1)
        row, column = label.split("|", 1)
        if row not in rows:
            rows.append(row)
        if column not in columns:
            columns.append(column)
        if name == "-":
            cells[row, column] = "fails"
            continue
        new = codes(name)
        if len(new) != len(own):
            sys.exit(f"{name}: {len(new)} games, the original {len(own)}")
        agreeing = sum(1 for o, n in zip(own, new) if o and n and o[:3] == n[:3])
        cells[row, column] = f"{100.0 * agreeing / with_code:.1f}% ({agreeing:,})"
    print(f"{with_code:,} games with an own code")
    print()
    print("| classifier | " + " | ".join(columns) + " |")
    print("|---|" + "---:|" * len(columns))
    for row in rows:
        print(f"| {row} | " + " | ".join(cells.get((row, c), "") for c in columns) + " |")


main()
