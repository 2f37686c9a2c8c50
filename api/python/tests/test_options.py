"""The keyword arguments of the classifying functions: the option table's names, defaults and values,
each checked when the call is made."""
import os
import re
import tempfile
import unittest

try:
    import kelmarix
except ImportError:
    kelmarix = None

MASTER = "B12 Caro-Kann: Advance variation\r\n1.e4 c6 2.d4 d5 3.e5 1/2\r\n"
GAME = '[Event "a"]\n[Result "*"]\n\n1.e4 c6 2.d4 d5 3.e5 *\n'
# The keywords of these functions that are no classification option.
OWN = {"pgn", "file", "with_text", "output", "folder", "text", "files", "index", "moves", "fen", "self"}


def keywords(function):
    """The keyword arguments of a function of the module with their defaults, from its signature."""
    signature = function.__doc__.split("\n", 1)[0]
    found = {}
    for name, default in re.findall(r"(\w+): [\w.]+(?: = ([^,)]+))?", signature[signature.index("(") :]):
        if name not in OWN:
            found[name] = default
    return found


def python_default(row):
    if row["type"] == "flag":
        return "True" if row["default"] == "on" else "False"
    if row["type"] == "count":
        return row["default"]
    return repr(row["default"])


@unittest.skipIf(kelmarix is None, "the module kelmarix is not built")
class OptionTableTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.index = kelmarix.Index.from_text(MASTER)
        self.games = os.path.join(self.folder.name, "games.pgn")
        with open(self.games, "w") as f:
            f.write(GAME)
        self.table = {row["name"]: row for row in kelmarix._options()}

    def tearDown(self):
        self.folder.cleanup()

    def test_keywords_are_the_tables(self):
        index_options = {"extended_codes", "hash"}
        file_options = {"jobs"}
        functions = [
            (kelmarix.Index.classify, set()),
            (kelmarix.Index.classify_all, set()),
            (kelmarix.Index.classify_file, file_options),
            (kelmarix.Index.from_master, None),
            (kelmarix.Index.from_masters, None),
            (kelmarix.Index.from_text, None),
            (kelmarix.Index.from_folder, {"hash"}),
            (kelmarix.lookup, {"match", "max_plies", "ignore_line_codes"}),
            (kelmarix.lookup_fen, {"ignore_line_codes"}),
        ]
        for function, extra in functions:
            with self.subTest(function=function.__name__):
                found = keywords(function)
                if extra is None:
                    expected = index_options
                elif function in (kelmarix.Index.from_folder, kelmarix.lookup, kelmarix.lookup_fen):
                    expected = extra
                else:
                    expected = set(self.table) - index_options - file_options | extra
                self.assertEqual(set(found), expected)
                for name, default in found.items():
                    self.assertEqual(default, python_default(self.table[name]), name)

    def test_choices_and_counts_by_the_table(self):
        for row in self.table.values():
            name = row["name"]
            if row["type"] == "choice":
                cases = [(value, True) for value in row["values"]] + [("other", False), ("", False)]
            elif row["type"] == "count":
                cases = [
                    (row["minimum"], True),
                    (row["maximum"], True),
                    (row["minimum"] - 1, row["zero"] and row["minimum"] == 1),
                    (row["maximum"] + 1, False),
                    (-1, False),
                ]
            elif row["type"] == "tag":
                cases = [("Abc_9", True), ("9abc", False), ("White", False), ("A" * 29, False)]
            else:
                continue
            if name not in keywords(kelmarix.Index.classify_file):
                continue
            for value, valid in cases:
                with self.subTest(option=name, value=value):
                    extra = {"variation_tags": True} if name in ("variation_tag", "sub_variation_tag") else {}
                    extra[name] = value
                    if valid:
                        run = self.index.classify_file(self.games, **extra)
                        self.assertEqual(len(list(run)), 1)
                    else:
                        # Refused when the call is made, before any game is read.
                        with self.assertRaises(kelmarix.Error):
                            self.index.classify_file(self.games, **extra)

    def test_rows_describe_their_values(self):
        for row in self.table.values():
            with self.subTest(option=row["name"]):
                self.assertTrue(row["help"])
                if row["type"] == "choice":
                    self.assertIn(row["default"], row["values"])
                if row["type"] == "count":
                    default = int(row["default"])
                    self.assertTrue(row["minimum"] <= default <= row["maximum"] or (row["zero"] and default == 0))

    def test_choice_errors_name_the_keyword(self):
        cases = [
            ("assign", "sometimes", "assign takes missing, fill, always or none, not sometimes"),
            ("match", "deep", "match takes ply or position, not deep"),
        ]
        for name, value, message in cases:
            with self.subTest(option=name):
                with self.assertRaises(kelmarix.Error) as raised:
                    self.index.classify(GAME, **{name: value})
                self.assertEqual(str(raised.exception), message)


if __name__ == "__main__":
    unittest.main()
