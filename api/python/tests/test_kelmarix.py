"""The Python module: the index sources, one game, lookup, whole files on threads, and errors as
kelmarix.Error with the messages of kelmarix-classify."""
import gzip
import os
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
SHORT = '[Event "s"]\n[Result "*"]\n\n1.e4 c6 2.d4 d5 3.e5 Bf5 4.Nf3 e6 *\n'
INDIAN = '[Event "i"]\n[Result "*"]\n\n1.d4 Nf6 2.c4 *\n'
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
        sources = [
            kelmarix.Index.from_text(LIST),
            kelmarix.Index.from_master(self.path("openings.tsv", LIST)),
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
            (transposed, {"match": "position", "max_plies": 6}, "matched", "C42", 2),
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
