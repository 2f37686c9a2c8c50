#!/usr/bin/env python3
"""The agreement of classifications with the games' own codes on three characters.

usage: agreement.py ORIGINAL.pgn NAME=CLASSIFIED.pgn...
ORIGINAL holds the games with their own [ECO] tags; each CLASSIFIED file the same games, in the same
order, classified from a copy without [ECO] tags. Prints one row per classified file: games with an
own code, how many got a code, and how many of those agree with the own code on three characters.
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
    print(f"{'rule':<44} {'with code':>9} {'classified':>10} {'agreeing':>9} {'share':>7}")
    for argument in sys.argv[2:]:
        label, name = argument.split("=", 1)
        new = codes(name)
        if len(new) != len(own):
            sys.exit(f"{name}: {len(new)} games, the original {len(own)}")
        pairs = [(o, n) for o, n in zip(own, new) if o]
        classified = sum(1 for _, n in pairs if n)
        agreeing = sum(1 for o, n in pairs if n and o[:3] == n[:3])
        print(f"{label:<44} {len(pairs):>9} {classified:>10} {agreeing:>9} {100.0 * agreeing / len(pairs):>6.1f}%")


main()
