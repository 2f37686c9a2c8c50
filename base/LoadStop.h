// LoadStop.h
// Why a load that cannot go on stopped, as a value: a routine that reads an index or a master without a
// console returns it; an interactive phase shows it and ends the run, the batch command reports the
// line the window would have shown last.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelmarix {

struct LoadStop {
    enum class Kind {
        None,         // the load went on
        Message,      // a message on a line of its own, then the run ends with exit code 0
        Terminating,  // "Terminating Error: " and the message, as Terminate shows it
        Prompted,     // lines of a message, each ended by "\n" (the last may be not), then a prompt
                      // to press Enter, then the run ends with exit code 0
    };
    Kind kind = Kind::None;
    std::string text;  // the message, as the window shows it (leading blank and all)

    static LoadStop Ending(std::string text) { return {Kind::Message, std::move(text)}; }
    static LoadStop Terminated(std::string text) { return {Kind::Terminating, std::move(text)}; }
    static LoadStop Prompted(std::string lines) { return {Kind::Prompted, std::move(lines)}; }

    explicit operator bool() const { return kind != Kind::None; }
    bool operator==(const LoadStop&) const = default;

    // The last line that the window shows when the run ends on this stop: printable characters only,
    // tidied, at most 255 characters of the line written.
    std::string Line() const;
};

// A written line as a one-line report shows it: printable bytes only (8-bit bytes kept), tidied.
std::string ShownLine(std::string_view text);

// The lines of a prompted stop's text: each ends at a "\n" or at the end of the text.
std::vector<std::string_view> LinesOf(std::string_view text);

}  // namespace kelmarix
