// Fault.h
// An internal fault: a check of the program's own consistency that failed ("Logic 6002",
// "pgmr err 7325", the chess core's "Fatal Error: Logic #0666 8324"). Routines that know no console
// return it as a value; an interactive front-end ends the run with Terminate and its message, the
// batch command reports it as the error of the game or run.
#pragma once

#include <string>

namespace kelmarix {

struct Fault {
    std::string message;  // what follows "Terminating Error: "; empty when there is no fault

    explicit operator bool() const { return !message.empty(); }
    bool operator==(const Fault&) const = default;
};

// How a fault of the chess core leaves the move code that found it, which cannot go on: thrown by
// ErrorReporter::Report and caught where that code was called (the move-text replay, the index
// builders), which return the fault as a value.
struct ChessFault {
    Fault fault;
};

}  // namespace kelmarix
