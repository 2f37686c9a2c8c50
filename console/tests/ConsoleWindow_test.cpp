// The window rules and the two consoles that follow them.
#include "console/ConsoleWindow.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/ScriptedConsole.h"
#include "console/TerminalConsole.h"
#include "console/Termination.h"

namespace kelmarix {
namespace {

// Checks the column rules of ConsoleWindow on their own, then the same rules as they show through
// ScriptedConsole and TerminalConsole. Text goes in through the public calls, and the exact
// output, transcript or column is compared, so a changed line end or blank fails a test. The
// expected strings count on a window of 100 columns. Each test builds its own consoles, so no
// column or typed input carries over from one test to another.
const std::string kFullLine(kWindowColumns, 'x');

TEST(ConsoleWindow, Rules) {
    struct Row {
        std::string name, before, text, rendered;
        std::size_t column;
    };
    // The before text only moves the cursor; its output is thrown away. With 98 dashes before it,
    // "abc" puts a in column 99 and b in column 100, which wraps, so c starts the new line and the
    // column ends at 1.
    const std::vector<Row> rows = {
        {"plain text", "", "abc", "abc", 3},
        {"the 100th column wraps", "", kFullLine, kFullLine + "\n", 0},
        {"wraps again after 100 more", "", kFullLine + kFullLine + "ab",
         kFullLine + "\n" + kFullLine + "\nab", 2},
        {"wrap counts from the column", std::string(98, '-'), "abc", "ab\nc", 1},
        {"carriage return", "", "ab\rcd", "ab\ncd", 2},
        {"line feed ignored", "", "ab\ncd", "abcd", 4},
        {"CR LF is one line end", "", "a\r\nb", "a\nb", 1},
        {"backspace blanks", "", "ab\b", "ab\b \b", 1},
        {"backspace at the first column", "", "\bx", "x", 1},
        {"backspace after a wrap stays on the new line", "", kFullLine + "\b", kFullLine + "\n", 0},
        {"bell passes through", "", "a\ab", "a\ab", 2},
        {"tabs and 8-bit characters take a column", "", "\t\xe9", "\t\xe9", 2},
    };
    for (const Row& row : rows) {
        ConsoleWindow window;
        std::string ignored;
        window.Render(row.before, ignored);
        std::string out;
        window.Render(row.text, out);
        EXPECT_EQ(out, row.rendered) << row.name;
        EXPECT_EQ(window.Column(), row.column) << row.name;
    }
}

TEST(ConsoleWindow, EndLineAndLineStart) {
    ConsoleWindow window;
    std::string out;
    window.Render("abc", out);
    window.EndLine(out);
    EXPECT_EQ(out, "abc\n");
    EXPECT_EQ(window.Column(), 0u);
    window.Render("de", out);
    // Only the tracked column goes back to 0; the call takes no output string, because it stands
    // for a cursor that has already moved.
    window.AtLineStart();
    EXPECT_EQ(window.Column(), 0u);
}

TEST(ScriptedConsole, TranscriptFollowsTheWindowRules) {
    struct Row {
        std::string name, text, transcript;
    };
    // Here backspaces change the transcript itself instead of adding bytes to it. In "abc\b\bX"
    // the two backspaces blank c and then b, X takes the place of b, and the blank left by c stays
    // at the end.
    const std::vector<Row> rows = {
        {"wrap", std::string(150, 'y'), std::string(100, 'y') + "\n" + std::string(50, 'y')},
        {"carriage return and line feed", "a\rb\nc", "a\nbc"},
        {"backspace overwrites", "abc\bd", "abd"},
        {"two backspaces leave blanks", "abc\b\bX", "aX "},
        {"bell is not shown", "a\ab", "ab"},
    };
    for (const Row& row : rows) {
        ScriptedConsole console;
        console.Write(row.text);
        EXPECT_EQ(console.Transcript(), row.transcript) << row.name;
    }
    ScriptedConsole console;
    console.Write("\a\a");
    EXPECT_EQ(console.BeepCount(), 2);
}

TEST(ScriptedConsole, ReadsTypedLinesAndEchoesThem) {
    ScriptedConsole console({"yes please", "abc\r", ""});
    EXPECT_EQ(console.LinesLeft(), 3u);
    console.Write(" ok? y/n > ");
    // The limit of 3 shortens the answer but not the echo: the transcript below still holds the
    // whole "yes please".
    EXPECT_EQ(console.ReadLine(3), "yes");
    EXPECT_EQ(console.ReadLine(63), "abc");
    console.Write(" > ");
    EXPECT_EQ(console.ReadLine(63), "");
    EXPECT_EQ(console.LinesLeft(), 0u);
    EXPECT_EQ(console.ReadCount(), 3);
    EXPECT_EQ(console.Transcript(), " ok? y/n > yes please\nabc\n > \n");

    // Past the last typed line: not an end of the program, but a fault of the test's script.
    console.Write(" again? > ");
    // The two exceptions are caught apart, so that a script with too few lines cannot pass for a
    // normal exit at the end of input.
    try {
        console.ReadLine(63);
        FAIL() << "read past the last typed line";
    } catch (const ScriptExhausted& exhausted) {
        EXPECT_EQ(exhausted.LinesTyped(), 3u);
        EXPECT_STREQ(exhausted.what(), "the scripted input ran out after 3 typed lines, at \" again? > \"");
    } catch (const ProgramExit&) {
        FAIL() << "the end of the script looked like an end of the program";
    }

    // Running out is not final: a line typed afterwards is read as usual.
    console.Type("more");
    EXPECT_EQ(console.ReadLine(63), "more");
}

TEST(ScriptedConsole, EchoWrapsAtTheWindowEdge) {
    ScriptedConsole console({"abcdef"});
    // The echo goes on from the column of the prompt: after 97 dashes, abc fills columns 98 to 100
    // and wraps, and def starts the next line.
    console.Write(std::string(97, '-'));
    console.ReadLine(63);
    console.Write("next");
    EXPECT_EQ(console.Transcript(), std::string(97, '-') + "abc\ndef\nnext");
}

TEST(ScriptedConsole, ClearsErrorBoxesAndClose) {
    ScriptedConsole console;
    console.Write("half");
    // Clearing in the middle of a line ends that line before the mark. The second clear comes at a
    // line start, so it adds no empty line.
    console.Clear();
    console.WriteLine("after");
    console.Clear();
    EXPECT_EQ(console.Transcript(), "half\n<clear>\nafter\n<clear>\n");
    EXPECT_EQ(console.ClearCount(), 2);

    // The box is recorded apart from the transcript, which must stay as it was.
    console.ShowErrorBox("An I/O error");
    EXPECT_EQ(console.ErrorBoxes(), std::vector<std::string>{"An I/O error"});
    EXPECT_EQ(console.Transcript(), "half\n<clear>\nafter\n<clear>\n");
    EXPECT_FALSE(console.Closed());
    console.Close();
    EXPECT_TRUE(console.Closed());
}

TEST(ScriptedConsole, NewLineAlwaysEndsALine) {
    ScriptedConsole console;
    console.NewLine();
    console.WriteLine(" message");
    console.NewLine();
    EXPECT_EQ(console.Transcript(), "\n message\n\n");
}

// Holds a console together with the string streams it works on. The streams must be declared
// before the console, since members are built in that order and the console keeps references to
// both.
struct Terminal {
    explicit Terminal(const std::string& typed, bool inputIsTerminal = false, bool outputIsTerminal = false)
        : in(typed), console(in, out, inputIsTerminal, outputIsTerminal) {}
    std::istringstream in;
    std::ostringstream out;
    TerminalConsole console;
};

TEST(TerminalConsole, ScriptedInputIsEchoedAfterThePrompt) {
    Terminal t("yes please\r\nNew.txt\n");
    t.console.Write(" Exclude this file? y/n > ");
    EXPECT_EQ(t.console.ReadLine(3), "yes");
    t.console.Write(" > ");
    EXPECT_EQ(t.console.ReadLine(63), "New.txt");
    EXPECT_EQ(t.out.str(), " Exclude this file? y/n > yes please\n > New.txt\n");
}

TEST(TerminalConsole, KeyboardInputIsNotEchoedAgain) {
    Terminal t("abc\n", true);
    t.console.Write(" > ");
    EXPECT_EQ(t.console.ReadLine(63), "abc");
    t.console.Write(std::string(100, 'z'));
    // The cursor is at the first column after Enter, so the wrap comes after 100 characters.
    EXPECT_EQ(t.out.str(), " > " + std::string(100, 'z') + "\n");
}

TEST(TerminalConsole, LongAnswersKeepTheirFirstCharacters) {
    // The rest of a long line is read and dropped, so the second read starts at "next" and not at
    // the 64th k.
    const std::string typed(1000, 'k');
    Terminal t(typed + "\nnext\n");
    EXPECT_EQ(t.console.ReadLine(63), std::string(63, 'k'));
    EXPECT_EQ(t.console.ReadLine(63), "next");
}

TEST(TerminalConsole, CarriageReturnAndCutOfATypedLine) {
    struct Row {
        std::string typed;
        std::size_t keep;
        std::string kept;
    };
    // ReadLine never asks ReadTyped for fewer than kMaxText characters, so the short rows are cut
    // afterwards, in ReadLine. The long rows test the one extra character that ReadTyped stores.
    // Keeping 300, it stores 300 k and the carriage return, which is then removed. Keeping 256, it
    // stores 257 k, drops the rest, and cuts the line back to 256.
    const std::vector<Row> rows = {
        {"abc\r\n", 3, "abc"},
        {"abc\r\n", 4, "abc"},
        {"abcd\r\n", 3, "abc"},
        {"ab\rc\r\n", 63, "ab\rc"},
        {"\r\n", 63, ""},
        {"abc\r", 63, "abc"},
        {std::string(300, 'k') + "\r\n", 256, std::string(256, 'k')},
        {std::string(300, 'k') + "\r\n", 300, std::string(300, 'k')},
        {std::string(300, 'k') + "\r\n", 301, std::string(300, 'k')},
    };
    for (const Row& row : rows) {
        Terminal t(row.typed);
        EXPECT_EQ(t.console.ReadLine(row.keep), row.kept)
            << "keep " << row.keep << " of " << row.typed.size();
    }
}

TEST(TerminalConsole, EchoOfAVeryLongLineShowsItsFirstCharacters) {
    // The echo is limited too, though to more than the answer: 255 characters are shown, as two
    // full rows of 100 and one of 55.
    Terminal t(std::string(100000, 'k') + "\nnext\n");
    EXPECT_EQ(t.console.ReadLine(3), "kkk");
    EXPECT_EQ(t.console.ReadLine(63), "next");
    const std::string row(100, 'k');
    EXPECT_EQ(t.out.str(), row + "\n" + row + "\n" + std::string(55, 'k') + "\nnext\n");
}

TEST(TerminalConsole, LastLineWithoutLineEnd) {
    // Characters before the end of input count as a line even without a line feed; only a read
    // that gets nothing at all ends the program.
    Terminal t("last");
    EXPECT_EQ(t.console.ReadLine(63), "last");
    EXPECT_THROW(t.console.ReadLine(63), ProgramExit);
}

TEST(TerminalConsole, EndOfInputEndsWithZero) {
    Terminal t("");
    try {
        t.console.ReadLine(63);
        FAIL() << "returned at the end of input";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.exitCode, 0);
    }
}

TEST(TerminalConsole, WindowRulesOnTheTerminal) {
    Terminal t("");
    // The backspace blanks b before c is written, the carriage return ends the line, the line feed
    // is ignored so that d and e stay together, and the bell passes through.
    t.console.Write("ab\bc\rd\ne\a");
    t.console.NewLine();
    EXPECT_EQ(t.out.str(), "ab\b \bc\nde\a\n");
}

TEST(TerminalConsole, ClearOnlyOnATerminal) {
    Terminal file("");
    file.console.Clear();
    EXPECT_EQ(file.out.str(), "");
    Terminal screen("", true, true);
    screen.console.Clear();
    EXPECT_EQ(screen.out.str(), "\x1b[2J\x1b[H");
}

TEST(TerminalConsole, ErrorBoxIsFramedAndWaitsForEnter) {
    Terminal t("\n");
    t.console.ShowErrorBox("An I/O error has occurred at 614. The result code is 28");
    // The message has 55 characters and the frame adds 4, so the rule is 59 wide: 57 dashes
    // between two plus signs.
    const std::string rule = "+" + std::string(57, '-') + "+";
    EXPECT_EQ(t.out.str(), "\n" + rule + "\n| An I/O error has occurred at 614. The result code is 28 |\n" +
                               rule + "\n Press Enter... \n");

    // A message of 100 characters is split into 72 and 28, and the second part is padded with 44
    // blanks to keep the right edge straight.
    Terminal atEnd("");
    atEnd.console.ShowErrorBox(std::string(100, 'm'));  // the end of input just returns
    EXPECT_NE(atEnd.out.str().find("| " + std::string(72, 'm') + " |\n| " + std::string(28, 'm') +
                                   std::string(44, ' ') + " |\n"),
              std::string::npos)
        << atEnd.out.str();
}

}  // namespace
}  // namespace kelmarix
