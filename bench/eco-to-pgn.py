#!/usr/bin/env python3
"""Writes an opening list as the PGN ECO file that pgn-extract -e reads.

usage: eco-to-pgn.py LIST... > eco.pgn
Each LIST is an SCID ECO file (entries of a code, a quoted name, moves and "*", possibly over several
lines), a tab-separated list with the header "eco name pgn", or a Line Master (";" comments, each
entry a head of a code and a name, then lines of moves that end with a result). Every entry becomes a game with its
[ECO] tag (the code's first three characters), its [Opening] tag (the name) and its moves.
"""
import re
import sys


def scid_entries(text):
    body = "\n".join(line for line in text.splitlines() if not line.lstrip().startswith("#"))
    for match in re.finditer(r'([A-E]\d\d\w*)\s+"([^"]*)"\s+(.*?)\*', body, re.S):
        yield match.group(1), match.group(2), " ".join(match.group(3).split())


def tsv_entries(text):
    lines = text.splitlines()
    for line in lines[1:]:
        fields = line.split("\t")
        if len(fields) >= 3:
            yield fields[0], fields[1], fields[2]


def master_entries(text):
    entries = []
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith(";"):
            continue
        if re.match(r"\d+\.", line) and entries:
            entries[-1][2].append(line)
        else:
            code, _, name = line.partition(" ")
            entries.append((code, name.strip(), []))
    for code, name, moves in entries:
        words = " ".join(moves).split()
        if words and words[-1] in ("1/2", "1-0", "0-1", "1/2-1/2", "*"):
            words.pop()
        yield code, name, " ".join(words)


def main():
    for name in sys.argv[1:]:
        with open(name, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if text.startswith("eco\t"):
            entries = tsv_entries(text)
        elif text.startswith(";"):
            entries = master_entries(text)
        else:
            entries = scid_entries(text)
        for code, opening, moves in entries:
            opening = opening.replace('"', "'")
            sys.stdout.write(f'[ECO "{code[:3]}"]\n[Opening "{opening}"]\n\n{moves} *\n\n')


main()
