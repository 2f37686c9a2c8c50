"""classify_file: the thread counts it takes (as kelmarix-classify takes them), and the compressed
files it reads or refuses."""
import bz2
import lzma
import os
import tempfile
import unittest

try:
    import kelmarix
except ImportError:
    kelmarix = None

LIST = (
    "eco\tname\tpgn\n"
    "B12\tCaro-Kann: Advance variation\t1. e4 c6 2. d4 d5 3. e5\n"
    "C42\tPetrov Defence\t1. e4 e5 2. Nf3 Nf6\n"
)
GAMES = "".join(
    '[Event "%d"]\n[Result "*"]\n\n%s *\n\n' % (n, "1.e4 e5 2.Nf3 Nf6" if n % 2 else "1.e4 c6 2.d4 d5 3.e5")
    for n in range(40)
).encode()
THREADS = " takes a number of threads from 1 to 1024, or 0 for one per core, not "


def zstd_frame(data):
    """A zstd frame of raw (stored) blocks: its header with the content size, then blocks of at most
    128 KiB, the last one marked."""
    out = b"\x28\xb5\x2f\xfd\xa0" + len(data).to_bytes(4, "little")
    blocks = [data[i:i + 131072] for i in range(0, len(data), 131072)] or [b""]
    for n, block in enumerate(blocks):
        out += ((len(block) << 3) | (n == len(blocks) - 1)).to_bytes(3, "little") + block
    return out


def skippable_frame(first, data):
    return bytes([first, 0x2A, 0x4D, 0x18]) + len(data).to_bytes(4, "little") + data


def pzstd(parts):
    """Each frame after a skippable frame that gives its size, as pzstd writes them."""
    out = b""
    for part in parts:
        frame = zstd_frame(part)
        out += skippable_frame(0x50, len(frame).to_bytes(4, "little")) + frame
    return out


def seekable(parts):
    """The frames, then the seek table in a skippable frame: sizes, count, descriptor, magic."""
    frames = [zstd_frame(part) for part in parts]
    table = b"".join(len(f).to_bytes(4, "little") + len(p).to_bytes(4, "little") for f, p in zip(frames, parts))
    table += len(parts).to_bytes(4, "little") + b"\0" + (0x8F92EAB1).to_bytes(4, "little")
    return b"".join(frames) + skippable_frame(0x5E, table)


@unittest.skipIf(kelmarix is None, "the module kelmarix is not built")
class ThreadsAndFormatsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.index = kelmarix.Index.from_text(LIST)

    def tearDown(self):
        self.folder.cleanup()

    def path(self, name, content):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as out:
            out.write(content)
        return path

    def codes(self, path, **options):
        return [(r.game, r.status, r.code) for r in self.index.classify_file(path, **options)]

    def test_thread_counts(self):
        path = self.path("games.pgn", GAMES)
        expected = self.codes(path, jobs=1)
        self.assertEqual(len(expected), 40)
        for jobs, error in [
            (0, None),
            (1, None),
            (3, None),
            (1024, None),
            (-1, "jobs" + THREADS + "-1"),
            (1025, "jobs" + THREADS + "1025"),
            (10**6, "jobs" + THREADS + "1000000"),
        ]:
            with self.subTest(jobs=jobs):
                if error is None:
                    self.assertEqual(self.codes(path, jobs=jobs), expected)
                    continue
                out = os.path.join(self.folder.name, "out.pgn")
                # Refused at the call, before anything is read or written.
                with self.assertRaises(kelmarix.Error) as raised:
                    self.index.classify_file(path, jobs=jobs, output=out)
                self.assertEqual(str(raised.exception), error)
                self.assertFalse(os.path.exists(out))

    def test_compressed_files(self):
        half = GAMES.index(b'[Event "20"]')
        parts = [GAMES[:half], GAMES[half:]]
        expected = self.codes(self.path("games.pgn", GAMES))
        refused = " data, which is not read (only plain, gzip and zstd files are)"
        for name, content, error in [
            ("zstd", zstd_frame(GAMES), None),
            ("pzstd", pzstd(parts), None),
            ("seekable zstd", seekable(parts), None),
            ("bzip2", bz2.compress(GAMES), "bzip2"),
            ("xz", lzma.compress(GAMES), "xz"),
            ("lzma", lzma.compress(GAMES, format=lzma.FORMAT_ALONE), "lzma"),
        ]:
            with self.subTest(name=name):
                path = self.path(name.replace(" ", "-"), content)
                if error is None:
                    self.assertEqual(self.codes(path, jobs=2), expected)
                    continue
                with self.assertRaises(kelmarix.Error) as raised:
                    self.codes(path)
                self.assertEqual(str(raised.exception), path + ": " + error + refused)


if __name__ == "__main__":
    unittest.main()
