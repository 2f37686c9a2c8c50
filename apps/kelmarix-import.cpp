// kelmarix-import.cpp
// Writes an ECO/Line Master from an ECO opening list: kelmarix-import SOURCE [OUTPUT].
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/TerminalConsole.h"
#include "console/Termination.h"
#include "convert/EcoImport.h"
#include "files/SignalCleanup.h"

namespace {

// Turns the command line into one call of ImportEcoFile and prints what came of it. The options
// are read by hand in a single pass, which leaves a list of one or two file names, the form of the
// codes and the verbose flag. The import runs inside TerminateOnChessFault. An error it returns
// goes through Fail to standard error, while a ProgramExit is turned into the exit status. The
// summary, and with the verbose option the entries left out, are printed to standard output only
// after the import has reported success.
constexpr std::string_view kHelp = R"(Usage: kelmarix-import [--verbose] [--extended-codes] SOURCE [OUTPUT]

Writes an ECO/Line Master (default OUTPUT: ECOMast.txt) from an ECO opening list, ready for
Phase II of kelmarix.

SOURCE may be laid out in one of three ways, recognised from its content:
  - an SCID ECO file (such as /usr/share/scid/data/scid.eco from the Debian package scid-data):
    "#" comment lines, entries of a code, a double-quoted name, numbered moves and "*";
  - a PGN ECO file: games with [ECO], [Opening], [Variation] and [SubVariation] tags;
  - a tab-separated list with the header line "eco name pgn".

Every entry becomes a head line (the 3-character ECO code, or with --extended-codes the code whole
as SOURCE gives it, such as A00t or E99b2, and the name) and one notation line ending in " 1/2". Each entry is replayed first: entries without a valid code, malformed ones (a
brace or bracket without its partner, a name without its closing quote), entries without moves
or with a move that cannot be played are left out, and so are entries repeating the moves of an
earlier one; text that belongs to no entry is counted too. Move texts are cut at a whole move to
stay within 255 characters.

Over 10000 entries, an entry is left out only when a game of its own moves, classified against
the entries that remain, still gets the entry's code. Entries whose code equals that of their
nearest ancestor (the deepest other entry whose last position they reach at the same ply) are
offered first, deepest first, then the others. Should too few qualify, the deepest remaining
entries go too, and the summary says how many of those left out would now get another code.

The output is written under a temporary name and renamed when complete (through a symbolic link,
the file it leads to; a device or FIFO is written in place). An OUTPUT that is the SOURCE under any
name is refused.

Options:
  -v, --verbose         list every entry left out and all text that is no entry, with its line
                        in SOURCE and the reason
      --extended-codes  keep the codes of SOURCE whole (B12a) instead of their three characters;
                        the entry limit still counts codes on three characters
  -h, --help            show this text
      --version         show the version
)";

// The fixed result 1 lets a caller write "return Fail(...)" and end main with a failing status in
// one step.
int Fail(std::string_view message) {
    std::cerr << "kelmarix-import: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    kelmarix::InstallSignalCleanup();
    bool verbose = false;
    kelmarix::CodeForm form = kelmarix::CodeForm::Three;
    std::vector<std::string> names;
    // Arguments are handled from left to right, and the first one that ends the run wins: "--help
    // --bogus" shows the help and returns 0, while "--bogus --help" fails on the unknown option.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::cout << kHelp;
            return 0;
        }
        if (arg == "--version") {
            // The version is joined to the text as adjacent string literals, so KELMARIX_VERSION
            // has to expand to a quoted literal.
            std::cout << "kelmarix-import " KELMARIX_VERSION "\n";
            return 0;
        }
        if (arg == "-v" || arg == "--verbose") {
            verbose = true;
        } else if (arg == "--extended-codes") {
            form = kelmarix::CodeForm::Whole;
        } else if (arg.size() > 1 && arg.front() == '-') {
            return Fail("unknown option " + std::string(arg) + " (see --help)");
        } else {
            // A lone "-" gets here as a file name, since the option test asks for more than one
            // character. "--" does not: it is refused as an unknown option.
            names.emplace_back(arg);
        }
    }
    if (names.empty() || names.size() > 2) {
        return Fail("give a SOURCE and at most one OUTPUT (see --help)");
    }
    const std::string output = names.size() == 2 ? names[1] : std::string(kelmarix::kDefaultLineMasterFile);

    kelmarix::TerminalConsole console;
    try {
        const kelmarix::ImportFileResult result = kelmarix::TerminateOnChessFault(console, [&] {
            return kelmarix::ImportEcoFile(console, names[0], output, kelmarix::kImportEntryLimit, form);
        });
        // The error is tested before the summary is used, so a failed import prints no counts.
        if (!result.ok) return Fail(result.error);
        const kelmarix::ImportSummary& summary = result.import.summary;
        if (verbose) {
            for (const kelmarix::LeftOutEntry& entry : summary.leftOut) {
                std::cout << kelmarix::DescribeLeftOut(entry) << "\n";
            }
        }
        std::cout << names[0] << " (" << kelmarix::EcoLayoutName(summary.layout) << ") -> " << output << "\n";
        for (const std::string& line : kelmarix::SummaryLines(summary)) std::cout << line << "\n";
    } catch (const kelmarix::ProgramExit& exit) {
        // Reaching this handler means the import did not run to its end, so even an exit code of 0
        // is reported to the shell as failure, as 1. Other codes pass through unchanged.
        return exit.exitCode == 0 ? 1 : exit.exitCode;
    }
    return 0;
}
