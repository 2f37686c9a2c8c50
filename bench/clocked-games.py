#!/usr/bin/env python3
"""Writes PGN games in the form of the large online archives: a clock comment after every move.

usage: clocked-games.py [--games N] [--eval-every K] [--seed S] [-o OUT] FILE...

Every game of the FILEs keeps its tags (a [TimeControl] tag is added) and its moves; its comments,
variations, annotation glyphs and move-number styles are dropped, and the moves are written on one
line, each followed by a comment with the clock of the side that moved, "{ [%clk 0:02:58] }", the
black move after a comment numbered "1...". One game in K (default 10) carries an evaluation too,
"{ [%eval 0.25] [%clk 0:02:58] }". The games of the FILEs are repeated, in their order, until N games
are written (default: each once); the clocks and evaluations come from a seeded generator and are the
same in every repetition, so that the output is the same for the same arguments. Lines end with LF
whatever the input's. OUT (default standard output) is written as it goes: memory holds one round of
the input's games, whatever N is.
"""
import argparse
import random
import re
import sys

# The time controls, in seconds and increment, as the online archives' tags write them.
TIME_CONTROLS = [(60, 0), (180, 0), (180, 2), (300, 0), (300, 3), (600, 0), (600, 5), (900, 10)]
MOVE_NUMBER = re.compile(r"^\d+\.$")
RESULTS = {"1-0", "0-1", "1/2-1/2", "*"}
TAG = re.compile(r'^\[[A-Za-z0-9_]+\s+"')


def games_of(text):
    """(tag lines, move text) of each game of a PGN text with LF line ends."""
    tags, moves, in_moves = [], [], False
    for line in text.split("\n"):
        if TAG.match(line):
            if in_moves:
                yield tags, "\n".join(moves)
                tags, moves, in_moves = [], [], False
            tags.append(line.rstrip())
        elif tags and (in_moves or line.strip()):
            in_moves = True
            moves.append(line)
    if tags:
        yield tags, "\n".join(moves)


def strip_move_text(text):
    """The moves (SAN, with their check and mate marks) and the result of a move text; comments,
    variations at any depth, glyphs and move numbers left out."""
    out, depth, i, n = [], 0, 0, len(text)
    while i < n:
        c = text[i]
        if c == "{":
            end = text.find("}", i)
            i = n if end < 0 else end + 1
        elif c == ";":
            end = text.find("\n", i)
            i = n if end < 0 else end + 1
        elif c == "(":
            depth += 1
            i += 1
        elif c == ")":
            depth = max(0, depth - 1)
            i += 1
        elif depth:
            i += 1
        else:
            out.append(c)
            i += 1
    moves, result = [], None
    for word in re.sub(r"\.+", ". ", "".join(out)).split():
        if word.startswith("$") or MOVE_NUMBER.match(word) or word == ".":
            continue
        if word in RESULTS:
            result = word
            continue
        # "12.e4" and "12...e5" became "12. e4" and "12. e5" above; glyphs written onto a move ("e4!?")
        # are left out, and castling written with zeros is written with letters.
        word = word.rstrip("!?")
        castling = word.rstrip("+#")
        if castling in ("0-0", "0-0-0"):
            word = castling.replace("0", "O") + word[len(castling):]
        if word and not word[0].isdigit():
            moves.append(word)
    return moves, result


def clock(seconds):
    return f"{seconds // 3600}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"


def evaluation(value, mate):
    return f"#{mate}" if mate else f"{value / 100:.2f}"


def clocked_game(tags, moves, result, rng, with_eval):
    """The text of one game in the archives' form."""
    base, increment = rng.choice(TIME_CONTROLS)
    if result is None:
        result = next((t.split('"')[1] for t in tags if t.startswith("[Result ") and t.count('"') >= 2), "*")
    lines = [t for t in tags if t]
    lines.append(f'[TimeControl "{base}+{increment}"]')
    clocks = [base, base]
    score, words = 20, []
    for ply, move in enumerate(moves):
        side = ply % 2
        words.append(f"{ply // 2 + 1}{'.' if side == 0 else '...'} {move}")
        spent = min(clocks[side], int(rng.expovariate(1.0) * base / 40))
        clocks[side] = clocks[side] - spent + increment
        comment = f"[%clk {clock(clocks[side])}]"
        if with_eval:
            score += rng.randint(-40, 40)
            mate = 0
            if abs(score) > 1500:
                mate = rng.randint(1, 9) * (1 if score > 0 else -1)
            comment = f"[%eval {evaluation(score, mate)}] {comment}"
        words.append(f"{{ {comment} }}")
    words.append(result)
    return "\n".join(lines) + "\n\n" + " ".join(words) + "\n\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="+", metavar="FILE")
    parser.add_argument("--games", type=int, default=0, help="games to write (default: each game once)")
    parser.add_argument("--eval-every", type=int, default=10, metavar="K",
                        help="one game in K carries evaluations (0: none)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("-o", "--output", default="-")
    args = parser.parse_args()
    if args.games < 0 or args.eval_every < 0:
        parser.error("--games and --eval-every take a number of 0 or more")

    rng = random.Random(args.seed)
    games = []
    for path in args.files:
        with open(path, "rb") as f:
            # Latin-1 keeps every byte of the tags as it was.
            text = f.read().decode("latin-1").replace("\r\n", "\n")
        if text.startswith("\xef\xbb\xbf"):  # a UTF-8 byte-order mark
            text = text[3:]
        for tags, move_text in games_of(text):
            moves, result = strip_move_text(move_text)
            with_eval = args.eval_every > 0 and len(games) % args.eval_every == 0
            games.append(clocked_game(tags, moves, result, rng, with_eval).encode("latin-1"))
    if not games:
        sys.exit("clocked-games.py: no games in the input")

    wanted = args.games or len(games)
    out = sys.stdout.buffer if args.output == "-" else open(args.output, "wb")
    rounds, rest = divmod(wanted, len(games))
    block = b"".join(games)
    for _ in range(rounds):
        out.write(block)
    out.write(b"".join(games[:rest]))
    out.flush()
    if out is not sys.stdout.buffer:
        out.close()


if __name__ == "__main__":
    main()
