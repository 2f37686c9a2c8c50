"""The Python module: the index sources, one game, lookup, whole files on threads, and errors as
kelmarix.Error with the messages of kelmarix-classify."""
import gzip
import io
import os
import pathlib
import tempfile
import threading
import unittest

try:
    import kelmarix
except ImportError:
    kelmarix = None

LIST = (
    "eco\tname\tpgn\n"
    "B12\tCaro-Kann: Advance variation\t1. e4 c6 2. d4 d5 3. e5\n"
    "C42\tPetrov Defence\t1. e4 e5 2. Nf3 Nf6\n"
    "C40\tKing's Knight Opening\t1. e4 e5 2. Nf3\n"
)
PETROV = '[Event "a"]\n[White "W"]\n[Black "B"]\n[Result "1-0"]\n\n1.e4 e5 2.Nf3 Nf6 3.Nxe5 1-0\n'
CARO = '[Event "c"]\n[Result "*"]\n\n1.e4 c6 2.d4 d5 3.e5 *\n'
# A repeat of the Petrov's moves under another code and name, and two lines of its own.
MORE = (
    "eco\tname\tpgn\n"
    "C42c\tPetrov: Other name\t1. e4 e5 2. Nf3 Nf6\n"
    "A45a\tIndian Game\t1. d4 Nf6\n"
    "B12b\tCaro-Kann: Advance, Short Variation\t1. e4 c6 2. d4 d5 3. e5 Bf5 4. Nf3\n"
)
KNIGHT = '[Event "k"]\n[Result "*"]\n\n1.e4 e5 2.Nf3 Nc6 3.Bb5 *\n'
SHORT = '[Event "s"]\n[Result "*"]\n\n1.e4 c6 2.d4 d5 3.e5 Bf5 4.Nf3 e6 *\n'
INDIAN = '[Event "i"]\n[Result "*"]\n\n1.d4 Nf6 2.c4 *\n'
# Games in Latin-1, as old club and TWIC archives have them: names, an event and a code tag that are
# not UTF-8.
LATIN1 = (b'[Event "Z\xfcrich"]\n[White "M\xfcller, J\xf6rg"]\n[Black "Ib\xe1\xf1ez"]\n[Result "*"]\n'
          b'[ECO "B12\xe9"]\n\n1.e4 e5 2.Nf3 Nf6 *\n\n'
          b'[Event "b"]\n[White "\xc5berg"]\n[Black "N\xe6ss"]\n[Result "*"]\n\n1.e4 c6 2.d4 d5 3.e5 *\n\n'
          b'[Event "c"]\n[White "Gr\xfcn"]\n[Black "B"]\n[Result "*"]\n\n1.d4 d5 *\n\n'
          b'[Event "d"]\n[White "D"]\n[Black "E"]\n[Result "*"]\n\n1.e4 e5 2.N\xe9f3 *\n\n')
# A list whose names are Latin-1 too.
LATIN1_LIST = (b"eco\tname\tpgn\n"
               b"C42\tPetrov: Ch\xe2teau\t1. e4 e5 2. Nf3 Nf6\n"
               b"B12\tCaro-Kann: Advance, Gr\xfcnfeld\t1. e4 c6 2. d4 d5 3. e5\n")
NUL_NAME = "a file name cannot hold a NUL byte"
SHARED = os.environ.get("KELMARIX_SHARED_DATA", "")
SCID = "/usr/share/scid/data/scid.eco"


@unittest.skipIf(kelmarix is None, "the module kelmarix is not built")
class ModuleTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.index = kelmarix.Index.from_text(LIST)

    def tearDown(self):
        self.folder.cleanup()

    def path(self, name, content):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as out:
            out.write(content if isinstance(content, bytes) else content.encode())
        return path

    def test_one_game(self):
        rows = [
            # options, game, status, code, change, text (None: the game unchanged)
            ({}, PETROV, "matched", "C42", "added",
             PETROV.replace('[Result "1-0"]\n', '[Result "1-0"]\n[ECO "C42"]\n[Opening "Petrov Defence"]\n')),
            ({"assign": "none"}, PETROV, "matched", "C42", "kept", None),
            ({"opening": False, "code_tag": "NIC"}, PETROV, "matched", "C42", "added",
             PETROV.replace('[Result "1-0"]\n', '[Result "1-0"]\n[NIC "C42"]\n')),
            ({}, '[Event "a"]\n\n1.d4 d5 *\n', "no_match", "", "none", None),
            ({"variation_tags": True}, CARO, "matched", "B12", "added",
             CARO.replace('[Result "*"]\n', '[Result "*"]\n[ECO "B12"]\n[Opening "Caro-Kann"]\n'
                                            '[Variation "Advance variation"]\n')),
            ({}, '[Event "a"]\n\n1.e4 e5 2.Ke3 *\n', "replay_error", "", "none", None),
            ({}, '[Event "a"]\n[Variant "Atomic"]\n\n1.e4 e5 2.Nf3 Nf6 *\n', "variant", "", "none", None),
            # The Petrov's position reached at ply 8: found by position only.
            ({"assign": "none"}, '[Event "a"]\n\n1.Nf3 Nf6 2.Ng1 Ng8 3.e4 e5 4.Nf3 Nf6 *\n', "no_match", "", "none",
             None),
            ({"assign": "none", "match": "position"}, '[Event "a"]\n\n1.Nf3 Nf6 2.Ng1 Ng8 3.e4 e5 4.Nf3 Nf6 *\n',
             "matched", "C42", "kept", None),
        ]
        for options, game, status, code, change, text in rows:
            with self.subTest(options=options, game=game):
                r = self.index.classify(game, **options)
                self.assertEqual((r.status, r.code, r.change), (status, code, change))
                self.assertEqual(r.text, game if text is None else text)
        r = self.index.classify(PETROV)
        self.assertEqual((r.name, r.ply, r.line, r.white, r.black, r.game),
                         ("Petrov Defence", 4, "1.e4 e5 2.Nf3 Nf6", "W", "B", 1))

    def test_sources_and_lookup(self):
        master = self.path("openings.tsv", LIST)
        sources = [
            kelmarix.Index.from_text(LIST),
            kelmarix.Index.from_text(LIST.encode()),
            kelmarix.Index.from_master(master),
            kelmarix.Index.from_master(pathlib.Path(master)),
            kelmarix.Index.from_master(os.fsencode(master)),
            kelmarix.Index.from_masters((pathlib.Path(master), os.fsencode(master))),
        ]
        for ix in sources:
            self.assertEqual(ix.line_count, 3)
            for moves, code, ply in [("1.e4 c6 2.d4 d5 3.e5 Bf5", "B12", 5), ("1.e4 e5 2.Nf3 Nc6", "C40", 3),
                                     ("1.d4", "", 0)]:
                with self.subTest(moves=moves):
                    r = kelmarix.lookup(ix, moves)
                    self.assertEqual((r.code, r.ply), (code, ply))

    def test_errors(self):
        rows = [
            (lambda: kelmarix.Index.from_master(os.path.join(self.folder.name, "none.txt")),
             "cannot open %s: No such file or directory" % os.path.join(self.folder.name, "none.txt")),
            (lambda: kelmarix.Index.from_folder(self.folder.name),
             self.folder.name + ": Index file (1) from Phase II missing"),
            (lambda: kelmarix.Index.from_text(""), "text holds no entry to index"),
            (lambda: self.index.classify(PETROV + "\n" + PETROV), "the text holds more than one game"),
            (lambda: self.index.classify(PETROV, match="shape"), "match takes ply or position, not shape"),
            (lambda: self.index.classify(PETROV, match="position", max_plies=0),
             "maxPlies takes a number of plies from 1 to 400, not 0"),
            (lambda: self.index.classify(PETROV, assign="sometimes"),
             "assign takes missing, fill, always or none, not sometimes"),
            (lambda: kelmarix.Index.from_masters([]), "no master given"),
            (lambda: kelmarix.Index.from_masters([self.path("more.tsv", MORE), "/nonexistent.tsv"]),
             "cannot open /nonexistent.tsv: No such file or directory"),
            (lambda: kelmarix.lookup_fen(self.index, "rnbqkbnr/pppppppp/8 w"),
             "the FEN is not read: the placement does not hold 8 ranks of 8 squares"),
            (lambda: self.index.classify_file(self.path("g.pgn", PETROV), output=42),
             None),
            (lambda: list(self.index.classify_file("/nonexistent.pgn")),
             "cannot open /nonexistent.pgn: No such file or directory"),
        ]
        for call, message in rows:
            with self.subTest(message=message):
                with self.assertRaises(kelmarix.Error if message else TypeError) as caught:
                    call()
                if message:
                    self.assertEqual(str(caught.exception), message)

    def test_file_on_threads(self):
        games = "".join(
            '[Event "%d"]\n[Result "*"]\n\n%s\n' % (i, ["1.e4 e5 2.Nf3 Nf6 *", "1.d4 d5 *", "1.e4 c6 2.d4 d5 3.e5 *"][i % 3])
            for i in range(900))
        expected = [(r.game, r.code, r.ply, r.text) for r in self.index.classify_all(games)]
        self.assertEqual(len(expected), 900)
        for name, content in [("games.pgn", games.encode()), ("games.pgn.gz", gzip.compress(games.encode()))]:
            for jobs in (1, 4):
                with self.subTest(name=name, jobs=jobs):
                    run = self.index.classify_file(self.path(name, content), jobs=jobs)
                    self.assertIsNone(run.summary)
                    got = [(r.game, r.code, r.ply, r.text) for r in run]
                    self.assertEqual(got, expected)
                    self.assertEqual(run.summary["games"], 900)
                    self.assertEqual(run.summary["classified"], 600)
                    out = os.path.join(self.folder.name, "out.pgn")
                    got = [r.text for r in self.index.classify_file(self.path(name, content), jobs=jobs, output=out)]
                    with open(out, "rb") as f:
                        self.assertEqual(f.read().decode(), "".join(got))
        # Leaving the iteration early ends the run.
        run = self.index.classify_file(self.path("games.pgn", games), jobs=2)
        self.assertEqual([next(run).game for _ in range(5)], [1, 2, 3, 4, 5])
        del run

    def test_masters_and_index_options(self):
        first, more = self.path("openings.tsv", LIST), self.path("more.tsv", MORE)
        rows = [
            # masters, index options, game, classify options, code, name
            ([first, more], {}, PETROV, {}, "C42", "Petrov Defence"),
            ([more, first], {}, PETROV, {}, "C42", "Petrov: Other name"),
            ([first, more], {}, INDIAN, {}, "A45", "Indian Game"),
            ([first, more], {"extended_codes": True}, INDIAN, {}, "A45a", "Indian Game"),
            ([first, more], {"extended_codes": True, "hash": True}, SHORT, {}, "B12b",
             "Caro-Kann: Advance, Short Variation"),
            ([first], {"hash": True}, SHORT, {}, "B12", "Caro-Kann: Advance variation"),
            ([more], {"extended_codes": True}, '[Event "t"]\n\n1.Nf3 Nf6 2.Ng1 Ng8 3.e4 e5 4.Nf3 Nf6 *\n',
             {"match": "position"}, "C42c", "Petrov: Other name"),
        ]
        for masters, index_options, game, options, code, name in rows:
            with self.subTest(masters=[os.path.basename(m) for m in masters], index=index_options, game=game):
                ix = kelmarix.Index.from_masters(masters, **index_options)
                r = ix.classify(game, **options)
                self.assertEqual((r.code, r.name), (code, name))
                if len(masters) == 1:
                    r = kelmarix.Index.from_master(masters[0], **index_options).classify(game, **options)
                    self.assertEqual((r.code, r.name), (code, name))
        self.assertEqual(kelmarix.Index.from_masters([first, more]).line_count, 5)
        self.assertEqual(kelmarix.Index.from_text(MORE, extended_codes=True).classify(INDIAN).code, "A45a")

    def test_variation_tag_names(self):
        ix = kelmarix.Index.from_text(MORE)
        rows = [
            ({}, '[Opening "Caro-Kann"]\n[Variation "Advance"]\n[SubVariation "Short Variation"]\n'),
            ({"variation_tag": "Var", "sub_variation_tag": "Sub"},
             '[Opening "Caro-Kann"]\n[Var "Advance"]\n[Sub "Short Variation"]\n'),
            ({"opening_tag": "Line", "variation_tag": "V2"},
             '[Line "Caro-Kann"]\n[V2 "Advance"]\n[SubVariation "Short Variation"]\n'),
        ]
        for options, tags in rows:
            with self.subTest(options=options):
                r = ix.classify(SHORT, variation_tags=True, **options)
                self.assertEqual(r.text, SHORT.replace('[Result "*"]\n', '[Result "*"]\n[ECO "B12"]\n' + tags))
        with self.assertRaises(kelmarix.Error) as caught:
            ix.classify(SHORT, variation_tags=True, variation_tag="White")
        self.assertIn("the variation tag takes a tag name", str(caught.exception))

    def test_lookup_by_position(self):
        transposed = "1.Nf3 Nf6 2.Ng1 Ng8 3.e4 e5 4.Nf3 Nf6"
        rows = [
            (transposed, {}, "no_match", "", 0),
            (transposed, {"match": "position"}, "matched", "C42", 4),
            # Within 6 plies the game stands only where the Petrov passes, before any named position.
            (transposed, {"match": "position", "max_plies": 6}, "no_match", "", 0),
            (transposed, {"match": "position", "max_plies": 7}, "matched", "C40", 3),
            ("1.e4 e5 2.Ke3", {"match": "position"}, "replay_error", "", 0),
        ]
        for moves, options, status, code, ply in rows:
            with self.subTest(moves=moves, options=options):
                r = kelmarix.lookup(self.index, moves, **options)
                self.assertEqual((r.status, r.code, r.ply), (status, code, ply))

    def test_lookup_fen(self):
        petrov = "rnbqkb1r/pppp1ppp/5n2/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"
        ix = kelmarix.Index.from_text(MORE, extended_codes=True)
        rows = [
            (self.index, petrov, {}, "matched", "C42", "Petrov Defence", 4, "1.e4 e5 2.Nf3 Nf6"),
            (ix, petrov, {}, "matched", "C42c", "Petrov: Other name", 4, "1.e4 e5 2.Nf3 Nf6"),
            (ix, "rnbqkb1r/pppppppp/5n2/8/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 1 2", {}, "matched", "A45a",
             "Indian Game", 2, "1.d4 Nf6"),
            # The Petrov's placement with Black to move: no listed position.
            (self.index, petrov.replace(" w ", " b "), {}, "no_match", "", "", 0, ""),
        ]
        for index, fen, options, status, code, name, ply, line in rows:
            with self.subTest(fen=fen):
                r = kelmarix.lookup_fen(index, fen, **options)
                self.assertEqual((r.status, r.code, r.name, r.ply, r.line), (status, code, name, ply, line))

    def test_output_sink(self):
        # A game with a byte that is not UTF-8 comes to the sink as a surrogate and goes back whole.
        games = b"".join(b'[Event "%d \xe9"]\n[Result "*"]\n\n1.e4 e5 2.Nf3 Nf6 *\n\n' % i for i in range(500))
        path = self.path("games.pgn", games)

        class Sink:
            def __init__(self):
                self.parts, self.threads = [], set()

            def write(self, text):
                self.parts.append(text)
                self.threads.add(threading.get_ident())

        out = os.path.join(self.folder.name, "out.pgn")
        for jobs in (1, 3):
            with self.subTest(jobs=jobs):
                sink = Sink()
                results = list(self.index.classify_file(path, jobs=jobs, output=sink))
                self.assertEqual(len(results), 500)
                written = "".join(sink.parts).encode("utf-8", "surrogateescape")
                list(self.index.classify_file(path, jobs=jobs, output=out))
                with open(out, "rb") as f:
                    self.assertEqual(written, f.read())
                self.assertEqual(written.count(b'[ECO "C42"]'), 500)
                self.assertNotIn(threading.get_ident(), sink.threads)
        # An exception of the sink's write ends the run and reaches the iterating caller.
        class Failing:
            def write(self, text):
                raise ValueError("disk full")

        with self.assertRaises(ValueError) as caught:
            list(self.index.classify_file(path, jobs=2, output=Failing()))
        self.assertEqual(str(caught.exception), "disk full")

    def test_threads_share_an_index(self):
        results = {}

        def work(n):
            results[n] = [self.index.classify(PETROV).code for _ in range(200)]

        threads = [threading.Thread(target=work, args=(n,)) for n in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(results, {n: ["C42"] * 200 for n in range(4)})

    def test_latin1_games_through_every_input(self):
        ix = kelmarix.Index.from_text(LATIN1_LIST)
        path = self.path("latin1.pgn", LATIN1)
        compressed = self.path("latin1.pgn.gz", gzip.compress(LATIN1))
        expected = [
            # white, black, old code, code, name, status text, each as its bytes
            (b"M\xfcller, J\xf6rg", b"Ib\xe1\xf1ez", b"B12\xe9", b"C42", b"Petrov: Ch\xe2teau", b"matched"),
            (b"\xc5berg", b"N\xe6ss", b"", b"B12", b"Caro-Kann: Advance, Gr\xfcnfeld", b"matched"),
            (b"Gr\xfcn", b"B", b"", b"", b"", b"no match"),
            (b"D", b"E", b"", b"", b"", b"Bad move: (2.N\xe9f3)"),
        ]

        def fields(results):
            return [tuple(v.encode("utf-8", "surrogateescape")
                          for v in (r.white, r.black, r.old_code, r.code, r.name, r.status_text))
                    for r in results]

        whole = ix.classify_all(LATIN1)
        self.assertEqual(fields(whole), expected)
        texts = b"".join(r.text.encode("utf-8", "surrogateescape") for r in whole)
        self.assertEqual(texts.count(b'[White "M\xfcller, J\xf6rg"]'), 1)
        self.assertIn(b'[Opening "Caro-Kann: Advance, Gr\xfcnfeld"]', texts)
        inputs = [
            ("str path", lambda: path),
            ("bytes path", lambda: os.fsencode(path)),
            ("pathlib path", lambda: pathlib.Path(path)),
            ("gzip path", lambda: compressed),
            ("binary file", lambda: open(path, "rb")),
            ("unbuffered file", lambda: open(path, "rb", buffering=0)),
            ("text file", lambda: open(path, encoding="utf-8", errors="surrogateescape", newline="")),
            ("BytesIO", lambda: io.BytesIO(LATIN1)),
            ("StringIO", lambda: io.StringIO(LATIN1.decode("utf-8", "surrogateescape"), newline="")),
            ("gzip file object", lambda: gzip.open(compressed)),
            ("gzip bytes in a file object", lambda: io.BytesIO(gzip.compress(LATIN1))),
        ]
        out = os.path.join(self.folder.name, "out.pgn")
        for name, make in inputs:
            for jobs in (1, 3):
                with self.subTest(input=name, jobs=jobs):
                    source = make()
                    sink = io.BytesIO()
                    results = list(ix.classify_file(source, jobs=jobs, output=sink))
                    self.assertEqual(fields(results), expected)
                    self.assertEqual(sink.getvalue(), texts + b"\n")
                    source = make()
                    list(ix.classify_file(source, jobs=jobs, output=pathlib.Path(out)))
                    with open(out, "rb") as f:
                        self.assertEqual(f.read(), texts + b"\n")
        # One game, in every form that a text comes in.
        game = LATIN1.split(b"\n\n[Event")[0] + b"\n"
        forms = [game, bytearray(game), memoryview(game), game.decode("utf-8", "surrogateescape"), io.BytesIO(game),
                 io.StringIO(game.decode("utf-8", "surrogateescape"), newline="")]
        for form in forms:
            with self.subTest(form=type(form).__name__):
                r = ix.classify(form)
                self.assertEqual(fields([r]), expected[:1])
                self.assertEqual(r.text.encode("utf-8", "surrogateescape"), whole[0].text.encode("utf-8", "surrogateescape"))
                self.assertEqual(fields(ix.classify_all(form if not hasattr(form, "seek") else io.BytesIO(game))),
                                 expected[:1])
        self.assertEqual(ix.line_text(1).encode("utf-8", "surrogateescape"), b"e4 e5 Nf3 Nf6 >C42 Petrov: Ch\xe2teau")
        for wrong in (42, None, ["a"]):
            with self.subTest(wrong=wrong):
                with self.assertRaises(TypeError):
                    ix.classify(wrong)
                with self.assertRaises(TypeError):
                    ix.classify_file(wrong)
        for one in (path, os.fsencode(path)):
            with self.subTest(masters=one):
                with self.assertRaises(TypeError):
                    kelmarix.Index.from_masters(one)

    def test_assign_modes_on_latin1_games(self):
        ix = kelmarix.Index.from_text(LATIN1_LIST)
        head = b'[Event "a"]\n[White "S\xe4misch"]\n[Result "*"]\n'
        moves = b"\n1.e4 e5 2.Nf3 Nf6 *\n"
        petrov = b'[ECO "C42"]\n[Opening "Petrov: Ch\xe2teau"]\n'
        rows = [
            # tags of the game, assign, tags after, change
            (b'[ECO "B12"]\n', "missing", b'[ECO "B12"]\n', "kept"),
            (b'[ECO "B12"]\n', "fill", b'[ECO "B12"]\n[Opening "Petrov: Ch\xe2teau"]\n', "kept"),
            (b'[ECO "B12"]\n', "always", petrov, "changed"),
            (b'[ECO "B12"]\n', "none", b'[ECO "B12"]\n', "kept"),
            (b'[ECO "C42"]\n', "missing", petrov, "kept"),
            (b'[ECO "C42"]\n', "fill", petrov, "kept"),
            (b'[Opening "Mein \xc9r\xf6ffnung"]\n', "fill", b'[ECO "C42"]\n[Opening "Mein \xc9r\xf6ffnung"]\n',
             "added"),
            (b'[Opening "Mein \xc9r\xf6ffnung"]\n', "always", petrov, "added"),
            (b"", "fill", petrov, "added"),
        ]
        # Each game's text holds the empty line before it.
        games = b"\n".join(head + tags + moves for tags, _, _, _ in rows)
        path = self.path("assign.pgn", games)
        for mode in ("missing", "fill", "always", "none"):
            results = list(ix.classify_file(path, jobs=2, assign=mode))
            self.assertEqual(len(results), len(rows))
            for (tags, assign, after, change), r in zip(rows, results):
                if assign != mode:
                    continue
                with self.subTest(tags=tags, assign=assign):
                    self.assertEqual(r.change, change)
                    self.assertEqual(r.white.encode("utf-8", "surrogateescape"), b"S\xe4misch")
                    before = b"" if r.game == 1 else b"\n"
                    self.assertEqual(r.text.encode("utf-8", "surrogateescape"), before + head + after + moves)
                    one = ix.classify(head + tags + moves, assign=mode)
                    self.assertEqual(one.text.encode("utf-8", "surrogateescape"), head + after + moves)

    def test_paths_with_nul_refused(self):
        # Cut at the NUL, each name would be that of a file or folder that exists.
        master = self.path("a", LIST)
        games = self.path("g", PETROV)
        out = os.path.join(self.folder.name, "o")
        rows = [
            lambda: kelmarix.Index.from_master(master + "\x00evil"),
            lambda: kelmarix.Index.from_master(os.fsencode(master) + b"\x00evil"),
            lambda: kelmarix.Index.from_masters([master, master + "\x00evil"]),
            lambda: kelmarix.Index.from_folder(self.folder.name + "\x00evil"),
            lambda: list(self.index.classify_file(games + "\x00evil")),
            lambda: list(self.index.classify_file(games, output=out + "\x00evil")),
        ]
        for n, call in enumerate(rows):
            with self.subTest(row=n):
                with self.assertRaises(kelmarix.Error) as caught:
                    call()
                self.assertEqual(str(caught.exception), NUL_NAME)
        self.assertFalse(os.path.exists(out))
        # A message naming a file that is not UTF-8 keeps its bytes.
        missing = os.path.join(os.fsencode(self.folder.name), b"caf\xe9.pgn")
        with self.assertRaises(kelmarix.Error) as caught:
            list(self.index.classify_file(missing))
        self.assertEqual(os.fsencode(str(caught.exception)), b"cannot open " + missing + b": No such file or directory")

    def test_position_rule_line_numbers(self):
        # The Petrov's moves twice, before the Caro-Kann: one line of the index, two entries of the
        # position rule.
        listed = ("eco\tname\tpgn\n"
                  "C42\tPetrov Defence\t1. e4 e5 2. Nf3 Nf6\n"
                  "C42\tPetrov again\t1. e4 e5 2. Nf3 Nf6\n"
                  "B12\tCaro-Kann: Advance variation\t1. e4 c6 2. d4 d5 3. e5\n"
                  "C40\tKing's Knight Opening\t1. e4 e5 2. Nf3\n")
        ix = kelmarix.Index.from_text(listed)
        rows = [
            # game, rule, line number, entry, line text
            (CARO, "position", 2, 3, "e4 c6 d4 d5 e5 >B12"),
            (SHORT, "position", 2, 3, "e4 c6 d4 d5 e5 >B12"),
            (PETROV, "position", 1, 1, "e4 e5 Nf3 Nf6 >C42 Petrov Defence"),
            (KNIGHT, "ply", 3, 0, "e4 e5 Nf3 >C40"),
            (CARO, "ply", 2, 0, "e4 c6 d4 d5 e5 >B12"),
        ]
        for game, rule, line_number, entry, text in rows:
            with self.subTest(game=game, rule=rule):
                r = ix.classify(game, match=rule)
                self.assertEqual((r.line_number, r.entry), (line_number, entry))
                self.assertTrue(ix.line_text(r.line_number).startswith(text), ix.line_text(r.line_number))
        lookups = [
            (lambda: kelmarix.lookup(ix, "1.e4 c6 2.d4 d5 3.e5 Bf5", match="position"), 2, 3),
            (lambda: kelmarix.lookup_fen(ix, "rnbqkbnr/pp2pppp/2p5/3pP3/3P4/8/PPP2PPP/RNBQKBNR b KQkq - 0 3"), 2, 3),
            (lambda: kelmarix.lookup(ix, "1.d4", match="position"), 0, 0),
        ]
        for n, (lookup, line_number, entry) in enumerate(lookups):
            with self.subTest(lookup=n):
                r = lookup()
                self.assertEqual((r.line_number, r.entry), (line_number, entry))

    def test_master_index_needs_no_file(self):
        transposed = '[Event "t"]\n[Result "*"]\n\n1.Nf3 Nf6 2.Ng1 Ng8 3.e4 e5 4.Nf3 Nf6 *\n'
        for name, content in [("list.tsv", LIST), ("more.tsv", MORE)]:
            with self.subTest(name=name):
                path = self.path(name, content)
                ix = kelmarix.Index.from_master(path)
                both = kelmarix.Index.from_masters([path, self.path("other.tsv", MORE)])
                os.remove(path)
                os.remove(os.path.join(self.folder.name, "other.tsv"))
                for index in (ix, both):
                    r = index.classify(transposed, match="position")
                    self.assertEqual((r.status, r.code[:3]), ("matched", "C42"))
                    self.assertEqual(kelmarix.lookup(index, "1.Nf3 Nf6 2.Ng1 Ng8 3.e4 e5 4.Nf3 Nf6",
                                                     match="position").code[:3], "C42")

    def test_input_object_faults(self):
        class Broken(io.RawIOBase):
            def __init__(self):
                self.given = 0

            def readable(self):
                return True

            def readinto(self, buffer):
                if self.given > 20000:
                    raise OSError("the disk went away")
                n = min(len(buffer), 100)
                game = b'[Event "x"]\n[Result "*"]\n\n1.e4 e5 *\n\n'
                chunk = (game * (n // len(game) + 1))[:n]
                buffer[:n] = chunk
                self.given += n
                return n

        out = os.path.join(self.folder.name, "broken.pgn")
        for jobs in (1, 3):
            with self.subTest(jobs=jobs):
                with self.assertRaises(OSError) as caught:
                    list(self.index.classify_file(Broken(), jobs=jobs, output=out))
                self.assertEqual(str(caught.exception), "the disk went away")
                self.assertFalse(os.path.exists(out))
        # Leaving the iteration of a file object early ends the run.
        run = self.index.classify_file(io.BytesIO(PETROV.encode() * 100000), jobs=2)
        self.assertEqual([next(run).code for _ in range(3)], ["C42"] * 3)
        del run

    @unittest.skipIf(not os.path.exists(os.path.join(SHARED, "pgn", "Fischer.pgn")) or not os.path.exists(SCID),
                     "no shared data or scid.eco")
    def test_real_games_in_latin1_by_position(self):
        ix = kelmarix.Index.from_master(SCID)
        with open(os.path.join(SHARED, "pgn", "Fischer.pgn"), "rb") as f:
            content = f.read()
        latin1 = content.replace(b"Fischer", b"Fi\xdfcher")
        self.assertNotEqual(latin1, content)
        path = self.path("fischer-latin1.pgn", latin1)
        plain = [(r.code, r.ply) for r in ix.classify_file(io.BytesIO(content), jobs=2)]
        results = list(ix.classify_file(path, jobs=3, match="position"))
        self.assertEqual(len(results), len(plain))
        self.assertGreater(sum(b"Fi\xdfcher" in (r.white + r.black).encode("utf-8", "surrogateescape") for r in results),
                           len(results) // 2)
        self.assertEqual([(r.code, r.ply) for r in ix.classify_file(path, jobs=2)], plain)
        # Each matched game's line number names the index line of its moves and name.
        beyond = [r for r in results if r.entry > ix.line_count]
        self.assertGreater(len(beyond), 10)
        self.assertLessEqual(max(r.line_number for r in results), ix.line_count)
        matched = [r for r in results if r.status == "matched" and r.line_number > 0]
        self.assertGreater(len(matched), len(results) * 3 // 4)
        for r in matched:
            moves, _, head = ix.line_text(r.line_number).partition(" >")
            numbered = " ".join(("%d." % (i // 2 + 1) if i % 2 == 0 else "") + m for i, m in enumerate(moves.split()))
            self.assertTrue((numbered + " ").startswith(r.line + " "), (r.game, r.line, moves))
            self.assertTrue(head.endswith(r.name), (r.game, head, r.name))

    @unittest.skipIf(not os.path.exists(os.path.join(SHARED, "pgn", "Fischer.pgn")) or not os.path.exists(SCID),
                     "no shared data or scid.eco")
    def test_real_games(self):
        ix = kelmarix.Index.from_master(SCID)
        path = os.path.join(SHARED, "pgn", "Fischer.pgn")
        results = list(ix.classify_file(path, jobs=4))
        self.assertGreater(len(results), 800)
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "surrogateescape")
        self.assertEqual([(r.code, r.ply) for r in ix.classify_all(text)], [(r.code, r.ply) for r in results])
        self.assertGreater(sum(r.status == "matched" for r in results), 800)
        self.assertEqual(kelmarix.lookup(ix, "1.e4 c5 2.Nf3 d6").code[:3], "B50")


if __name__ == "__main__":
    unittest.main()
