"""Statuses and changes as str enums, the headers of a result, and an index that pickles what it
was made from, through a pool of processes too."""
import enum
import json
import multiprocessing
import os
import pickle
import subprocess
import sys
import tempfile
import unittest

try:
    import kelmarix
except ImportError:
    kelmarix = None

LIST = (
    "eco\tname\tpgn\n"
    "B12b\tCaro-Kann: Advance variation\t1. e4 c6 2. d4 d5 3. e5\n"
    "C42c\tPetrov Defence\t1. e4 e5 2. Nf3 Nf6\n"
)
MORE = "eco\tname\tpgn\nA45a\tIndian Game\t1. d4 Nf6\nC42x\tPetrov: Other\t1. e4 e5 2. Nf3 Nf6\n"
PETROV = '[Event "a"]\n[Result "*"]\n\n1.e4 e5 2.Nf3 Nf6 3.Nxe5 *\n'
CARO = '[Event "c"]\n[ECO "B12"]\n[Result "*"]\n\n1.e4 c6 2.d4 d5 3.e5 *\n'
INDIAN = '[Event "i"]\n[Result "*"]\n\n1.d4 Nf6 2.c4 *\n'
GAMES = [PETROV, CARO, INDIAN, '[Event "x"]\n[Result "*"]\n\n1.e4 e5 2.Ke3 *\n']


def classify_in_worker(index, game):
    """Run in another process: the index comes there pickled."""
    r = index.classify(game)
    return str(r.status), r.code, r.name, r.ply


def outcomes(index):
    return [classify_in_worker(index, game) for game in GAMES]


@unittest.skipIf(kelmarix is None, "the module kelmarix is not built")
class EnumTest(unittest.TestCase):
    def setUp(self):
        self.index = kelmarix.Index.from_text(LIST)

    def test_statuses_and_changes_equal_their_str(self):
        rows = [
            # game, options, status, its str, change, its str
            (PETROV, {}, kelmarix.Status.MATCHED, "matched", kelmarix.Change.ADDED, "added"),
            (CARO, {}, kelmarix.Status.MATCHED, "matched", kelmarix.Change.KEPT, "kept"),
            (CARO.replace("B12", "A00"), {"assign": "always"}, kelmarix.Status.MATCHED, "matched",
             kelmarix.Change.CHANGED, "changed"),
            ('[Event "a"]\n\n1.d4 d5 *\n', {}, kelmarix.Status.NO_MATCH, "no_match", kelmarix.Change.NONE, "none"),
            ('[Event "a"]\n\n1.e4 e5 2.Ke3 *\n', {}, kelmarix.Status.REPLAY_ERROR, "replay_error",
             kelmarix.Change.NONE, "none"),
            ('[Event "a"]\n[Variant "Atomic"]\n\n1.e4 e5 *\n', {}, kelmarix.Status.VARIANT, "variant",
             kelmarix.Change.NONE, "none"),
            ('[Event "a"]\n[SetUp "1"]\n[FEN "8/8/8/8/8/8/8/K6k w - - 0 1"]\n\n1.Kb1 *\n', {},
             kelmarix.Status.SET_UP_POSITION, "set_up_position", kelmarix.Change.NONE, "none"),
        ]
        for game, options, status, status_str, change, change_str in rows:
            with self.subTest(game=game, options=options):
                r = self.index.classify(game, **options)
                self.assertIs(r.status, status)
                self.assertIs(r.change, change)
                for value, text in ((r.status, status_str), (r.change, change_str)):
                    self.assertIsInstance(value, str)
                    self.assertEqual(value, text)
                    self.assertEqual(str(value), text)
                    self.assertEqual(f"{value}", text)
                    self.assertEqual("%s" % value, text)
                    self.assertEqual(hash(value), hash(text))
                    self.assertEqual(json.dumps(value), json.dumps(text))
                    self.assertEqual({text: 1}[value], 1)

    def test_members(self):
        rows = [
            (kelmarix.Status, ["matched", "no_code", "bad_headers", "no_match", "set_up_position",
                               "replay_error", "no_move_one", "not_terminated", "too_long", "variant"]),
            (kelmarix.Change, ["none", "kept", "changed", "added"]),
        ]
        for cls, values in rows:
            with self.subTest(cls.__name__):
                self.assertTrue(issubclass(cls, enum.Enum))
                self.assertTrue(issubclass(cls, str))
                self.assertEqual([m.value for m in cls], values)
                self.assertEqual([m.name for m in cls], [v.upper() for v in values])
                for value in values:
                    self.assertIs(cls(value), getattr(cls, value.upper()))
                    self.assertIs(pickle.loads(pickle.dumps(cls(value))), cls(value))
                with self.assertRaises(ValueError):
                    cls("Matched")

    def test_enums_of_a_python_without_str_enums(self):
        # Before Python 3.11 the enum module has no StrEnum: the members are a str mixin printing as
        # their values all the same.
        check = """
import enum, json, pickle
del enum.StrEnum
import kelmarix
index = kelmarix.Index.from_text("eco\\tname\\tpgn\\nC42\\tPetrov Defence\\t1. e4 e5 2. Nf3 Nf6\\n")
r = index.classify('[Event "a"]\\n\\n1.e4 e5 2.Nf3 Nf6 *\\n')
for value, text in ((r.status, "matched"), (r.change, "added"), (kelmarix.Status.NO_MATCH, "no_match")):
    assert isinstance(value, str) and isinstance(value, enum.Enum), type(value)
    assert (value == text, str(value), f"{value}", "%s" % value, hash(value), json.dumps(value)) == (
        True, text, text, text, hash(text), json.dumps(text)), value
    assert pickle.loads(pickle.dumps(value)) is value
print([m.value for m in kelmarix.Change])
"""
        out = subprocess.run([sys.executable, "-c", check], capture_output=True, text=True)
        self.assertEqual((out.returncode, out.stderr), (0, ""))
        self.assertEqual(out.stdout, "['none', 'kept', 'changed', 'added']\n")

    def test_every_way_gives_enums(self):
        path_folder = tempfile.TemporaryDirectory()
        self.addCleanup(path_folder.cleanup)
        path = os.path.join(path_folder.name, "games.pgn")
        with open(path, "w") as out:
            out.write("\n".join(GAMES))
        results = (list(self.index.classify_file(path, jobs=2)) + self.index.classify_all("\n".join(GAMES))
                   + [kelmarix.lookup(self.index, "1.e4 e5 2.Nf3 Nf6"), kelmarix.lookup(self.index, "1.e4 e5 2.Ke3"),
                      kelmarix.lookup_fen(self.index, "8/8/8/8/8/8/8/K6k w - - 0 1")])
        self.assertEqual([r.status for r in results],
                         ["matched", "matched", "no_match", "replay_error"] * 2
                         + ["matched", "replay_error", "no_match"])
        for r in results:
            self.assertIsInstance(r.status, kelmarix.Status)
            self.assertIsInstance(r.change, kelmarix.Change)


@unittest.skipIf(kelmarix is None, "the module kelmarix is not built")
class HeadersTest(unittest.TestCase):
    def setUp(self):
        self.index = kelmarix.Index.from_text(LIST)

    def test_headers(self):
        rows = [
            # game, options, headers
            (PETROV, {}, {"Event": "a", "Result": "*", "ECO": "C42", "Opening": "Petrov Defence"}),
            (PETROV, {"assign": "none"}, {"Event": "a", "Result": "*"}),
            (CARO, {"assign": "always", "code_tag": "NIC", "opening": False},
             {"Event": "c", "ECO": "B12", "Result": "*", "NIC": "B12"}),
            # Escapes undone, several tags on a line, blanks inside the brackets, the first of a
            # repeated name.
            ('[Event "say \\"hi\\" \\\\ no"] [Site "x y"]\n[ Round  "3" ]\n[Round "4"]\n[Result "*"]\n\n'
             '1.d4 d5 *\n', {}, {"Event": 'say "hi" \\ no', "Site": "x y", "Round": "3", "Result": "*"}),
            # Brackets and a semicolon inside a value, an empty value.
            ('[Event "[x]; y"]\n[Site ""]\n\n1.d4 d5 *\n', {}, {"Event": "[x]; y", "Site": ""}),
            # No tags; the tags end at the move text, a bracket in a comment is not a tag.
            ("1.d4 d5 *\n", {}, {}),
            ('[Event "e"]\n\n{[Site "no"]} 1.d4 d5 *\n', {}, {"Event": "e"}),
            # An unclosed value ends the tags.
            ('[Event "e"]\n[Site "open\n[Round "1"]\n\n1.d4 d5 *\n', {}, {"Event": "e"}),
        ]
        for game, options, headers in rows:
            with self.subTest(game=game, options=options):
                r = self.index.classify(game, **options)
                self.assertEqual(r.headers, headers)
                self.assertEqual(list(r.headers), list(headers))

    def test_latin1_headers_and_file_runs(self):
        game = b'[Event "Z\xfcrich"]\n[White "M\xfcller"]\n[Result "*"]\n\n1.e4 e5 2.Nf3 Nf6 *\n'
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        path = os.path.join(folder.name, "games.pgn")
        with open(path, "wb") as out:
            out.write(game + b"\n" + game)
        for r in [self.index.classify(game)] + list(self.index.classify_file(path, jobs=2)):
            self.assertEqual({k: v.encode("utf-8", "surrogateescape") for k, v in r.headers.items()},
                             {"Event": b"Z\xfcrich", "White": b"M\xfcller", "Result": b"*", "ECO": b"C42",
                              "Opening": b"Petrov Defence"})
        # Without the text there are no tags to read.
        self.assertEqual([r.headers for r in self.index.classify_file(path, with_text=False)], [{}, {}])


@unittest.skipIf(kelmarix is None, "the module kelmarix is not built")
class PickleTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.list = self.path("list.tsv", LIST)
        self.more = self.path("more.tsv", MORE)

    def path(self, name, content):
        path = os.path.join(self.folder.name, name)
        with open(path, "w") as out:
            out.write(content)
        return path

    def sources(self):
        return [
            # what, index
            ("text", kelmarix.Index.from_text(LIST)),
            ("bytes, extended codes", kelmarix.Index.from_text(LIST.encode(), extended_codes=True)),
            ("master", kelmarix.Index.from_master(self.list, hash=True)),
            ("master as bytes, extended codes", kelmarix.Index.from_master(os.fsencode(self.list),
                                                                           extended_codes=True)),
            ("masters", kelmarix.Index.from_masters([self.more, self.list], extended_codes=True)),
        ]

    def test_round_trip(self):
        for what, index in self.sources():
            with self.subTest(what):
                copy = pickle.loads(pickle.dumps(index))
                self.assertIsInstance(copy, kelmarix.Index)
                self.assertEqual(copy.line_count, index.line_count)
                self.assertEqual([copy.line_text(n) for n in range(1, copy.line_count + 1)],
                                 [index.line_text(n) for n in range(1, index.line_count + 1)])
                self.assertEqual(outcomes(copy), outcomes(index))
        # The options come along: the codes stay whole with extended codes, and the masters' order
        # holds.
        codes = [[r[1] for r in outcomes(pickle.loads(pickle.dumps(index)))] for _, index in self.sources()]
        self.assertEqual(codes, [["C42", "B12", "", ""], ["C42c", "B12b", "", ""], ["C42", "B12", "", ""],
                                 ["C42c", "B12b", "", ""], ["C42x", "B12b", "A45a", ""]])

    def test_files_named_from_another_folder(self):
        here = os.getcwd()
        self.addCleanup(os.chdir, here)
        os.chdir(self.folder.name)
        index = kelmarix.Index.from_masters(["more.tsv", "list.tsv"], extended_codes=True)
        data = pickle.dumps(index)
        os.chdir(here)
        self.assertEqual(outcomes(pickle.loads(data)), outcomes(index))

    def test_the_files_are_read_again(self):
        index = kelmarix.Index.from_master(self.list)
        data = pickle.dumps(index)
        self.assertNotIn(b"Petrov", data)
        os.remove(self.list)
        with self.assertRaises(kelmarix.Error) as raised:
            pickle.loads(data)
        self.assertEqual(str(raised.exception), "cannot open " + self.list + ": No such file or directory")

    def test_states_refused(self):
        missing = os.path.join(self.folder.name, "missing")
        rows = [
            # state, error
            (("text", [], b"", False), ValueError),
            (("disk", [], LIST.encode(), False, False), ValueError),
            (("master", [], b"", False, False), ValueError),
            (("folder", [os.fsencode(missing)], b"", False, False), kelmarix.Error),
            (("masters", [], b"", False, False), kelmarix.Error),
        ]
        for state, error in rows:
            with self.subTest(state=state):
                index = kelmarix.Index.__new__(kelmarix.Index)
                with self.assertRaises(error):
                    index.__setstate__(state)

    def test_pool_of_processes(self):
        for what, index in self.sources():
            with self.subTest(what):
                with multiprocessing.get_context("spawn").Pool(2) as pool:
                    got = pool.starmap(classify_in_worker, [(index, game) for game in GAMES])
                self.assertEqual(got, outcomes(index))


if __name__ == "__main__":
    unittest.main()
