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
            (lambda: list(self.index.classify_file("/nonexistent.pgn")),
             "cannot open /nonexistent.pgn: No such file or directory"),
        ]
        for call, message in rows:
            with self.subTest(message=message):
                with self.assertRaises(kelmarix.Error) as caught:
                    call()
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
