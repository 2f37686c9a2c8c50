// The streaming reader: plain, gzip and zstd input decoded, games cut where the game file reader cuts
// them, every byte kept.
#include "batch/PgnStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/RawGameText.h"
#include "classify/tests/Compressed.h"
#include "console/ScriptedConsole.h"
#include "console/tests/WorkFolder.h"
#include "pgn/GameFile.h"

namespace kelmarix {
namespace {

namespace fs = std::filesystem;

// Used by the test on the real collections alone, which skips itself when the pgn folder below
// this path is absent.
const fs::path kShared = KELMARIX_SHARED_DATA;

using testing::Gzip;
using testing::Zstd;

// Owns a copy of one piece's kind and bytes, so that it outlives the reader that produced it. The
// defaulted comparison lets whole vectors of pieces be compared, order included.
struct Piece {
    PieceKind kind;
    std::string bytes;
    bool operator==(const Piece&) const = default;
};

// The switch has no default, so a compiler that warns about enum switches can point out a kind
// without a case. The "?" is reached only by a value that none of the cases names.
std::string KindName(PieceKind kind) {
    switch (kind) {
        case PieceKind::Game:
            return "Game";
        case PieceKind::NotTerminated:
            return "NotTerminated";
        case PieceKind::Between:
            return "Between";
        case PieceKind::LongGameStart:
            return "LongGameStart";
        case PieceKind::LongGameRest:
            return "LongGameRest";
    }
    return "?";
}

// Gives kinds and sizes but not the bytes, which keeps failure messages short for pieces of
// several blocks. A game of 23 bytes followed by 5 bytes of empty lines reads "Game(23) Between(5)
// ", with a blank at the end.
std::string Describe(const std::vector<Piece>& pieces) {
    std::string text;
    for (const Piece& piece : pieces) {
        text += KindName(piece.kind) + "(" + std::to_string(piece.bytes.size()) + ") ";
    }
    return text;
}

class PgnStreamTest : public testing::WorkFolderTest {
  protected:
    // The decoded bytes of the file, or the error.
    static std::string ReadWhole(const std::string& name, std::string& error) {
        // Read appends to bytes and returns false both at the end of the input and on a failure,
        // so the caller has to look at error to tell them apart. What was decoded before a failure
        // is still returned.
        InputStream input;
        std::string bytes;
        if (!input.Open(name, error)) return bytes;
        while (input.Read(bytes, 1000, error)) {
        }
        return bytes;
    }

    static std::vector<Piece> Split(const std::string& name, std::size_t maxGameBytes, std::string& error) {
        // Declared before the splitter that is built on it, so it is also destroyed after it.
        InputStream input;
        std::vector<Piece> pieces;
        if (!input.Open(name, error)) return pieces;
        GameSplitter splitter(input, maxGameBytes);
        // One RawPiece serves all the calls of Next, which is why its bytes are copied into a
        // Piece before the next round. A false from Next means the end or a failure. On success
        // error is not cleared here, so callers pass an empty one.
        RawPiece piece;
        while (splitter.Next(piece, error)) pieces.push_back({piece.kind, piece.bytes});
        return pieces;
    }

    // For content that must split without an error. A failure is recorded but does not stop the
    // test: a function that returns a value cannot use the ASSERT macros, so the caller still
    // compares the pieces it gets.
    static std::vector<Piece> SplitText(std::string_view content,
                                        std::size_t maxGameBytes = kMaxStreamedGameBytes) {
        WriteFile("in.pgn", content);
        std::string error;
        std::vector<Piece> pieces = Split("in.pgn", maxGameBytes, error);
        EXPECT_EQ(error, "");
        return pieces;
    }
};

TEST(PgnStream, CompressionFromTheFirstBytes) {
    struct Row {
        std::string bytes;
        Compression expected;
    };
    // The zstd row gives its length because a string made from a literal alone stops at the first
    // zero byte. The two short rows, one byte of the gzip mark and three bytes of the zstd mark,
    // must count as uncompressed.
    const std::vector<Row> rows = {
        {"\x1f\x8b\x08\x00", Compression::Gzip}, {std::string("\x28\xb5\x2f\xfd\x00", 5), Compression::Zstd},
        {"[Event", Compression::None},           {"\x1f", Compression::None},
        {"\x28\xb5\x2f", Compression::None},     {"", Compression::None},
    };
    for (const Row& row : rows) EXPECT_EQ(DetectCompression(row.bytes), row.expected) << row.bytes;
}

TEST_F(PgnStreamTest, GamesCutAtTheirTerminatorLines) {
    using K = PieceKind;
    struct Row {
        const char* name;
        std::string input;
        std::vector<Piece> expected;
    };
    // A game keeps its terminator line together with that line's end. Empty lines after it open
    // the next game, as the "\n" before [Event "b"] in the first row shows; they become a Between
    // piece only when no game follows.
    const std::vector<Row> rows = {
        {"two games, LF",
         "[Event \"a\"]\n\n1.e4 e5 1-0\n\n[Event \"b\"]\n1.d4 *\n",
         {{K::Game, "[Event \"a\"]\n\n1.e4 e5 1-0\n"}, {K::Game, "\n[Event \"b\"]\n1.d4 *\n"}}},
        {"CR LF, empty lines after the last game",
         "[Event \"a\"]\r\n1.e4 1-0\r\n\r\n \r\n",
         {{K::Game, "[Event \"a\"]\r\n1.e4 1-0\r\n"}, {K::Between, "\r\n \r\n"}}},
        {"a CR alone ends a line; the last line without its end",
         "[E \"x\"]\r1.e4 1-0\r[E \"y\"]\r1.d4 0-1",
         {{K::Game, "[E \"x\"]\r1.e4 1-0\r"}, {K::Game, "[E \"y\"]\r1.d4 0-1"}}},
        {"a lone CR, then an LF later in the same read",
         "[E \"x\"]\r1.e4 1-0\r[E \"y\"]\n1.d4 0-1\n",
         {{K::Game, "[E \"x\"]\r1.e4 1-0\r"}, {K::Game, "[E \"y\"]\n1.d4 0-1\n"}}},
        {"a lone CR inside a game, its terminator line ended by an LF",
         "1.e4 e5\r1-0\n[E \"y\"]\r\n1.d4 *\n",
         {{K::Game, "1.e4 e5\r1-0\n"}, {K::Game, "[E \"y\"]\r\n1.d4 *\n"}}},
        {"a tag line never ends a game",
         "[Result \"1-0\"]\n1.e4 1-0\n",
         {{K::Game, "[Result \"1-0\"]\n1.e4 1-0\n"}}},
        {"a result followed by a full stop is no terminator",
         "1.e4 1-0.\n1.d4 0-1\n",
         {{K::Game, "1.e4 1-0.\n1.d4 0-1\n"}}},
        {"blanks and tabs after the terminator",
         "1.e4 e5 1/2-1/2 \t \n1.c4 (1-0)\t\n",
         {{K::Game, "1.e4 e5 1/2-1/2 \t \n"}, {K::Game, "1.c4 (1-0)\t\n"}}},
        {"a terminator alone on its line, after a tab", "1.e4 e5\n\t*\n", {{K::Game, "1.e4 e5\n\t*\n"}}},
        {"a word of eight characters ending like a result is no terminator",
         "1.e4 abcde1-0\n1.d4 1-0\n",
         {{K::Game, "1.e4 abcde1-0\n1.d4 1-0\n"}}},
        {"8-bit results",
         "1.e4 \xBD-\xBD\n1.d4 \xAB-\xBB\n",
         {{K::Game, "1.e4 \xBD-\xBD\n"}, {K::Game, "1.d4 \xAB-\xBB\n"}}},
        {"the input ends inside a game",
         "[E \"x\"]\n1.e4 1-0\n[E \"y\"]\n1.e4 e5\n\n",
         {{K::Game, "[E \"x\"]\n1.e4 1-0\n"}, {K::NotTerminated, "[E \"y\"]\n1.e4 e5\n\n"}}},
        {"only empty lines", "\n \n\t\r\n", {{K::Between, "\n \n\t\r\n"}}},
        {"nothing", "", {}},
    };
    // Every row writes in.pgn anew and reads it through a new stream and splitter, so no state
    // passes from one row to the next.
    for (const Row& row : rows) {
        const std::vector<Piece> pieces = SplitText(row.input);
        EXPECT_EQ(pieces, row.expected) << row.name << ": " << Describe(pieces);
    }
}

// A CR LF split between two blocks of the input stays one line end.
TEST_F(PgnStreamTest, LineEndAcrossBlocks) {
    std::string game = "[Event \"a\"]\r\n1.e4 e5 {";
    // The start is 22 bytes long, and the 6 stands for the five characters of "} 1-0" and the CR.
    // The CR thus becomes the last byte of the first block, and the LF the first byte of the
    // second.
    game += std::string(kStreamBlockBytes - game.size() - 6, 'x');
    game += "} 1-0\r\n";
    // Checks the layout itself: if the lengths above drifted, the test would pass without any
    // split line end. The search starts at 20 to get past the CR of the tag line, at index 11.
    ASSERT_EQ(game.find('\r', 20), kStreamBlockBytes - 1);
    const std::string next = "[Event \"b\"]\r\n1.d4 0-1\r\n";
    const std::vector<Piece> pieces = SplitText(game + next);
    const std::vector<Piece> expected = {{PieceKind::Game, game}, {PieceKind::Game, next}};
    EXPECT_EQ(pieces, expected) << Describe(pieces);
}

// A game over the limit comes in parts that together are the game; the next game is whole again.
TEST_F(PgnStreamTest, LongGameInParts) {
    // Grows to at least three blocks while the limit below is half a block, so the game must be
    // handed on in parts. Its lines are short, so here the length of the game exceeds the limit,
    // not that of a line.
    std::string longGame = "[Event \"long\"]\n1.e4 e5\n";
    while (longGame.size() < 3 * kStreamBlockBytes) longGame += "{ a comment line of the long game }\n";
    longGame += "2.Nf3 1-0\n";
    const std::string next = "[Event \"b\"]\n1.d4 0-1\n";
    const std::vector<Piece> pieces = SplitText(longGame + next, kStreamBlockBytes / 2);
    // The least possible is a start, one rest and the next game. The check is fatal because front
    // and back must not be called on an empty vector.
    ASSERT_GE(pieces.size(), 3u) << Describe(pieces);
    EXPECT_EQ(pieces.front().kind, PieceKind::LongGameStart);
    std::string joined;
    // Leaves out the last piece, which is the next game. Writing i + 1 < size avoids the unsigned
    // subtraction size() - 1, which would wrap around for an empty vector.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(pieces[i].kind, PieceKind::LongGameRest) << i;
        }
        joined += pieces[i].bytes;
    }
    EXPECT_EQ(joined, longGame);
    // The parentheses around the Piece are needed: braces do not protect a comma from the
    // preprocessor, which would otherwise take it for the macro's argument separator.
    EXPECT_EQ(pieces.back(), (Piece{PieceKind::Game, next}));
}

// A long line without any line end is handed on in parts as well: memory stays bounded.
TEST_F(PgnStreamTest, LongLineWithoutEnd) {
    // After the tag line there is neither a line end nor a terminator, so a reader that waited for
    // a whole line would have to hold three blocks.
    const std::string content = "[Event \"x\"]\n1.e4 " + std::string(3 * kStreamBlockBytes, 'e');
    const std::vector<Piece> pieces = SplitText(content, kStreamBlockBytes);
    std::string joined;
    std::size_t longest = 0;
    for (const Piece& piece : pieces) {
        joined += piece.bytes;
        longest = std::max(longest, piece.bytes.size());
    }
    EXPECT_EQ(joined, content);
    // The bound leaves room for the limit of one block plus one block more, and is still below the
    // three blocks of the line.
    EXPECT_LE(longest, 2 * kStreamBlockBytes);
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces.front().kind, PieceKind::LongGameStart);
}

TEST_F(PgnStreamTest, CompressedInputs) {
    // The text has more than 100000 bytes and ReadWhole asks with 1000 each time, so decoding has
    // to go on correctly over many calls. Most of it is blanks, which compress to very little.
    const std::string plain = "[Event \"x\"]\n\n1.e4 e5 2.Nf3 1-0\n\n" + std::string(100000, ' ') + "\n";
    const std::string half = plain.substr(0, plain.size() / 2);
    const std::string rest = plain.substr(plain.size() / 2);
    struct Row {
        const char* name;
        std::string file;
        std::string expectedError;  // empty: decodes to plain
    };
    const std::string gz = Gzip(plain);
    const std::string zst = Zstd(plain);
    // Inverting all the bits makes sure that each of the twenty bytes changes. They lie behind the
    // ten fixed bytes of the gzip header, so the file is still recognised as gzip and fails only
    // while being decoded.
    std::string corrupt = gz;
    for (std::size_t i = 20; i < 40; ++i) corrupt[i] = static_cast<char>(~corrupt[i]);
    // Two members or frames in a row must decode to the joined text, as both formats allow. The
    // gzip file cut short loses its eight-byte trailer and one byte of compressed data. Bytes
    // after a complete member or frame are an error, not ignored.
    const std::vector<Row> rows = {
        {"plain", plain, ""},
        {"gzip", gz, ""},
        {"gzip of two members", Gzip(half) + Gzip(rest), ""},
        {"zstd", zst, ""},
        {"zstd of two frames", Zstd(half) + Zstd(rest), ""},
        {"gzip cut short", gz.substr(0, gz.size() - 9), "in.gz: the compressed data ends early"},
        {"zstd cut short", zst.substr(0, zst.size() - 5), "in.gz: the compressed data ends early"},
        {"corrupt gzip", corrupt, "in.gz: corrupt gzip data"},
        {"gzip followed by other bytes", gz + "trailing",
         "in.gz: not gzip data after the end of a gzip member"},
        {"zstd followed by other bytes", zst + "trailing", "in.gz: corrupt zstd data"},
    };
    for (const Row& row : rows) {
        // The same name serves plain, gzip and zstd content, so the format has to be found from
        // the bytes and not from the extension.
        WriteFile("in.gz", row.file);
        std::string error;
        const std::string bytes = ReadWhole("in.gz", error);
        if (row.expectedError.empty()) {
            EXPECT_EQ(error, "") << row.name;
            EXPECT_EQ(bytes, plain) << row.name;
        } else {
            // Only the beginning is compared, so further detail may follow the expected words. The
            // whole error is printed when they differ.
            EXPECT_EQ(error.substr(0, row.expectedError.size()), row.expectedError)
                << row.name << ": " << error;
        }
    }
}

TEST_F(PgnStreamTest, FilesThatCannotBeRead) {
    fs::create_directory("folder");
    struct Row {
        const char* name;
        std::string expected;
    };
    // The words after the second colon are the system's messages, so these rows depend on their
    // exact wording. The folder row shows that Open itself reads: a directory can be opened for
    // reading, and it is the first read that fails.
    const std::vector<Row> rows = {
        {"missing.pgn", "cannot open missing.pgn: No such file or directory"},
        {"folder", "cannot read folder: Is a directory"},
    };
    for (const Row& row : rows) {
        InputStream input;
        std::string error;
        EXPECT_FALSE(input.Open(row.name, error)) << row.name;
        EXPECT_EQ(error, row.expected);
    }
    EXPECT_FALSE(InputSize("missing.pgn").has_value());
    WriteFile("three.pgn", "abc");
    // Comparing the optional with a number also checks that it has a value, since an empty
    // optional equals no number.
    EXPECT_EQ(InputSize("three.pgn"), 3u);
}

// On the real collections the streaming reader finds the games of the game file reader, with the same
// game texts and move texts, and loses no byte.
TEST_F(PgnStreamTest, RealFilesAsTheGameFileReaderReadsThem) {
    if (!fs::exists(kShared / "pgn")) GTEST_SKIP() << "no shared data";
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kShared / "pgn")) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const std::string name = entry.path().string();
        std::string error;
        const std::vector<Piece> pieces = Split(name, kMaxStreamedGameBytes, error);
        ASSERT_EQ(error, "") << name;
        std::string joined;
        for (const Piece& piece : pieces) joined += piece.bytes;
        EXPECT_EQ(joined, ReadFile(name)) << name;

        std::vector<const Piece*> games;
        for (const Piece& piece : pieces) {
            if (StartsGame(piece.kind)) games.push_back(&piece);
        }
        std::vector<std::string> texts;
        std::vector<int> terminatorLengths;
        for (const Piece* game : games) {
            std::vector<RawLine> lines;
            BuildGameText(game->bytes, game->kind == PieceKind::Game, texts.emplace_back(), lines,
                          terminatorLengths.emplace_back());
        }
        ScriptedConsole console(std::vector<std::string>(100, ""));
        GameTable table;
        if (!LoadGameFile(console, name, table, error)) {
            // No game of the file is usable: none has a move 1 for the streaming reader either.
            EXPECT_EQ(error, "No games to get") << name;
            for (const std::string& text : texts) EXPECT_LT(FindMoveOne(text), 0) << name;
            continue;
        }
        ASSERT_EQ(games.size(), table.Games.size()) << name;
        for (std::size_t i = 0; i < games.size(); ++i) {
            const GameEntry& game = table.Games[i];
            if (game.Rejected) continue;
            const std::string& text = texts[i];
            const int terminatorLength = terminatorLengths[i];
            ASSERT_EQ(text, game.GameText) << name << " game " << i + 1;
            EXPECT_EQ(FindMoveOne(text), game.MovesStart) << name << " game " << i + 1;
            EXPECT_EQ(static_cast<int>(text.size()) - game.MovesStart - terminatorLength - 1,
                      game.MovesLength)
                << name << " game " << i + 1;
        }
    }
    EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace kelmarix
