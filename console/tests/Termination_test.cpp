// The routes that end the program, and the error reporter's line formats.
#include "console/Termination.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/ErrorReporter.h"
#include "console/ScriptedConsole.h"
#include "console/TerminalConsole.h"

namespace kelmarix {
namespace {

// Runs a route that must end the program and returns its exit code (-1 when it returned).
int ExitCodeOf(const std::function<void()>& route) {
    try {
        route();
    } catch (const ProgramExit& exit) {
        return exit.exitCode;
    }
    return -1;
}

// Quitting raises ProgramExit instead of stopping the process, which is what lets a test look at
// the console afterwards. The window is closed and nothing is written.
TEST(QuitProgram, ClosesTheWindowAndEndsWithZero) {
    ScriptedConsole console;
    EXPECT_EQ(ExitCodeOf([&] { QuitProgram(console); }), 0);
    EXPECT_TRUE(console.Closed());
    EXPECT_EQ(console.Transcript(), "");
}

// The given code is passed on unchanged. The window stays open so that the message before it can
// still be read, and the unfinished line is not ended.
TEST(EndProgram, KeepsTheWindowOpen) {
    ScriptedConsole console;
    console.Write(" Cannot open x");
    EXPECT_EQ(ExitCodeOf([&] { EndProgram(console, 3); }), 3);
    EXPECT_FALSE(console.Closed());
    EXPECT_EQ(console.Transcript(), " Cannot open x");
}

TEST(Terminate, EnterAloneEndsWithZero) {
    ScriptedConsole console({""});
    // The error text starts with a line break whether or not a line is open: here it ends
    // "partial", and on a fresh console it shows as an empty line.
    console.Write("partial");
    EXPECT_EQ(ExitCodeOf([&] { Terminate(console, "Logic 5349"); }), 0);
    EXPECT_EQ(console.Transcript(), "partial\nTerminating Error: Logic 5349\nPress Enter to Halt...\n");
    EXPECT_TRUE(console.ErrorBoxes().empty());
    EXPECT_FALSE(console.Closed());
}

// Any typed character, even a single blank, asks for the error box and changes the exit code from
// 0. The answer is therefore not trimmed before it is tested.
TEST(Terminate, TypedTextShowsTheErrorBox) {
    for (const std::string typed : {"x", "halt now please", " "}) {
        ScriptedConsole console({typed});
        EXPECT_EQ(ExitCodeOf([&] { Terminate(console, "pgmr err 7325"); }), kErrorBoxExitCode) << typed;
        EXPECT_EQ(console.ErrorBoxes(), std::vector<std::string>{"pgmr err 7325"}) << typed;
        EXPECT_EQ(console.Transcript(),
                  "\nTerminating Error: pgmr err 7325\nPress Enter to Halt..." + typed + "\n");
    }
}

// The end of the input counts as Enter alone: no box and code 0. A line break still follows the
// question, although none was typed.
TEST(Terminate, EndOfInputEndsWithZero) {
    std::istringstream in;
    std::ostringstream out;
    TerminalConsole console(in, out, false, false);
    EXPECT_EQ(ExitCodeOf([&] { Terminate(console, "Logic 9670"); }), 0);
    EXPECT_EQ(out.str(), "\nTerminating Error: Logic 9670\nPress Enter to Halt...\n");
}

TEST(Terminate, MessageCutTo255Characters) {
    ScriptedConsole console({"x"});
    // The message is 45 characters over the limit, and the box must receive the first 255.
    const std::string message(300, 'm');
    EXPECT_EQ(ExitCodeOf([&] { Terminate(console, message); }), kErrorBoxExitCode);
    ASSERT_EQ(console.ErrorBoxes().size(), 1u);
    EXPECT_EQ(console.ErrorBoxes()[0], std::string(255, 'm'));
}

// Unlike Terminate, this route asks nothing, so the console needs no scripted line, and the text
// goes to the box without appearing in the transcript.
TEST(ErrorDialog, ShowsTheBoxAndEndsWith999) {
    ScriptedConsole console;
    EXPECT_EQ(ExitCodeOf([&] { ErrorDialog(console, "Logic 1234"); }), 999);
    EXPECT_EQ(console.ErrorBoxes(), std::vector<std::string>{"Logic 1234"});
    EXPECT_EQ(console.Transcript(), "");
}

TEST(CheckIO, SuccessReturnsQuietly) {
    ScriptedConsole console;
    // The second argument names the place and the third is the result code. Zero means success and
    // returns to the caller; the place then has no effect.
    CheckIO(console, 204, 0);
    EXPECT_EQ(console.Transcript(), "");
    EXPECT_TRUE(console.ErrorBoxes().empty());
}

TEST(CheckIO, FailureShowsPlaceAndCodeInTheBoxOnly) {
    ScriptedConsole console;
    EXPECT_EQ(ExitCodeOf([&] { CheckIO(console, 614, 28); }), 999);
    EXPECT_EQ(console.ErrorBoxes(),
              std::vector<std::string>{"An I/O error has occurred at 614. The result code is 28"});
    EXPECT_EQ(console.Transcript(), "");
}

// The fault that Report raises carries the line; an interactive run ends with it as Terminate ends.
TEST(ErrorReporter, LineFormats) {
    struct Row {
        std::string message;
        int32_t error, reference;
        std::string line;
    };
    // The first character is the severity, and the text begins at the fifth. Lower severities
    // write "Ref:" before the reference. Both numbers are filled to four places, or become
    // asterisks when too long: 123456 has -7616 in its low 16 bits, which needs five places and so
    // prints as "****".
    const std::vector<Row> rows = {
        {"9---Not enough memory", 999, 5010, "Fatal Error: Not enough memory #0999 5010"},
        {"9---Logic", 666, 8324, "Fatal Error: Logic #0666 8324"},
        {"7---abc", 12, 34, "Warning: abc #0012 Ref: 0034"},
        {"8---Bad square", 1, 2, "Severe Error: Bad square #0001 0002"},
        {"9---Big", 10000, 123456, "Fatal Error: Big #**** ****"},
        {"9---Negative", -42, -1, "Fatal Error: Negative #-042 -001"},
        // Only the low 16 bits count: 65536 + 7 is 7, 65535 is -1.
        {"9---Wrapped", 65543, 65535, "Fatal Error: Wrapped #0007 -001"},
        // Severity characters above '8' take the fatal form but are named warnings.
        {"A---Odd", 5, 6, "Warning: Odd #0005 0006"},
        {"0---Zero", 5, 6, "Warning: Zero #0005 Ref: 0006"},
        {"9", 1, 1, "Fatal Error:  #0001 0001"},
    };
    for (const Row& row : rows) {
        ErrorReporter reporter;
        try {
            reporter.Report(row.message, row.error, row.reference);
            ADD_FAILURE() << row.message << ": returned";
        } catch (const ChessFault& raised) {
            EXPECT_EQ(raised.fault, Fault{row.line}) << row.message;
        }
        // The reporter keeps the parts as they were given. A message shorter than four characters
        // is all code and has no text, and the numbers are stored in full: 65543 is still 65543
        // here, although its line shows 0007.
        EXPECT_EQ(reporter.Code(), row.message.substr(0, 4)) << row.message;
        EXPECT_EQ(reporter.Text(), row.message.size() > 4 ? row.message.substr(4) : "") << row.message;
        EXPECT_EQ(reporter.ErrorNumber(), row.error) << row.message;
        EXPECT_EQ(reporter.ReferenceNumber(), row.reference) << row.message;

        // The same report runs again through the interactive route. The fault has to become a call
        // of Terminate with the identical line, and the empty answer ends it with 0.
        ScriptedConsole console({""});
        EXPECT_EQ(ExitCodeOf([&] {
                      TerminateOnChessFault(console,
                                            [&] { reporter.Report(row.message, row.error, row.reference); });
                  }),
                  0)
            << row.message;
        EXPECT_EQ(console.Transcript(), "\nTerminating Error: " + row.line + "\nPress Enter to Halt...\n")
            << row.message;
    }
}

TEST(ErrorReporter, TypedTextShowsTheLineInTheErrorBox) {
    ScriptedConsole console({"x"});
    ErrorReporter reporter;
    // The box receives the finished line, not the raw message with its severity prefix.
    EXPECT_EQ(
        ExitCodeOf([&] { TerminateOnChessFault(console, [&] { reporter.Report("9---Logic", 666, 8324); }); }),
        999);
    EXPECT_EQ(console.ErrorBoxes(), std::vector<std::string>{"Fatal Error: Logic #0666 8324"});
}

TEST(TerminateOnChessFault, WithoutAFaultReturnsTheResult) {
    ScriptedConsole console;
    // The wrapper hands back the value of what it runs. The calls above pass it a function that
    // returns nothing, so it has to accept both kinds.
    EXPECT_EQ(TerminateOnChessFault(console, [] { return 7; }), 7);
    EXPECT_EQ(console.Transcript(), "");
}

}  // namespace
}  // namespace kelmarix
