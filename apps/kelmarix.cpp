// kelmarix.cpp
// The interactive program: one console on standard input and output, one run of the shell.
// Its configuration is the settings file alone; the only arguments are --help and --version.
#include <iostream>
#include <string_view>

#include "console/TerminalConsole.h"
#include "console/Termination.h"
#include "files/SignalCleanup.h"
#include "shell/Program.h"

namespace {

// Runs the interactive shell once on a terminal console and hands its result to the operating
// system. Arguments are dealt with first, so help, version and a wrong argument end the program
// before signal cleanup is installed or a console is made. The shell's result comes back either as
// the return value of RunProgram or as the code of a ProgramExit thrown from within it.
constexpr std::string_view kHelp = R"(Usage: kelmarix [--help | --version]

Assigns opening classifications (ECO, NIC or a tag of your choice) to the chess games of a PGN
file, using the index built from an ECO/Line Master.

kelmarix is interactive and takes no other arguments: it works in the current folder, shows a
numbered settings screen of the selected phase and runs one phase per start. All its settings
are kept in Kelmarix.INI in that folder.

  Phase I    converts a key-code list (ECOSrce.txt) into a file for proofing
  Phase II   builds the index Kelmarix.NX1 and Kelmarix.NX2 from the Line Master (ECOMast.txt)
  Phase III  classifies a PGN file (Trial.txt) and writes the games out (TrialOut.txt)
  Phase IV   reports the line statistics of diagnostic runs (Kelmarix.NX3)

On the settings screen: an item number changes that item, H shows the help, Enter starts the
phase, 0 or q quits without saving.

Options:
  --help      show this text
  --version   show the version
)";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const std::string_view arg = argv[1];
        // The count is tested too, so "--help" with something after it is not answered with the
        // help but falls through to the error.
        if (argc == 2 && arg == "--help") {
            std::cout << kHelp;
            return 0;
        }
        if (argc == 2 && arg == "--version") {
            std::cout << "kelmarix " KELMARIX_VERSION "\n";
            return 0;
        }
        // A known option gets this far only when more arguments follow it, so argv[2] exists:
        // "--help extra" names "extra" as the wrong one, and "foo --help" names "foo".
        const bool known = arg == "--help" || arg == "--version";
        const std::string_view wrong = known ? std::string_view(argv[2]) : arg;
        std::cerr << "kelmarix: unexpected argument " << wrong
                  << " (the settings are in Kelmarix.INI; see --help)\n";
        return 1;
    }
    kelmarix::InstallSignalCleanup();
    kelmarix::TerminalConsole console;
    try {
        return kelmarix::RunProgram(console);
    } catch (const kelmarix::ProgramExit& exit) {
        return exit.exitCode;
    }
}
