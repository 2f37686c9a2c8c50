// OptionTable.h
// The options of a classification, each declared once: its name on the command line and in the
// library, its type, default, allowed values and help text. kelmarix-classify parses its arguments and
// writes its --help from the table; the library and its Python module check their values by it, so
// that a value is valid in one place exactly when it is valid in the others.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "classify/CodeAssignment.h"

namespace kelmarix {

inline constexpr int kMaxThreads = 1024;                       // classifying threads of a run
inline constexpr std::size_t kMaxTagName = kMaxTagPrefix - 3;  // "[" + name + " " + quote
inline constexpr std::size_t kHelpTextColumn = 27;             // where --help's texts start

enum class OptionType {
    Flag,     // no value
    Choice,   // one of the allowed values
    Count,    // a number from minimum to maximum (or 0, when zeroMeans says what it stands for)
    TagName,  // a tag that codes or names may be written under
};

struct OptionSpec {
    std::string_view name{};       // the command's long option, without "--"; the table's key
    char shortName = 0;            // the command's one-letter form, or 0
    std::string_view valueName{};  // the value's name in --help ("WHEN", "N"); empty for a flag
    std::string_view python{};     // the keyword of the Python module, empty when it has none
    std::string_view library{};    // the name of the library's field, empty when it has none
    OptionType type = OptionType::Flag;
    std::string_view defaultValue{};             // as the command takes it; a flag set by default has "on"
    std::span<const std::string_view> values{};  // a choice's values, in the order of the library's enum
    int minimum = 0;                             // a count's range
    int maximum = 0;
    std::string_view unit{};       // what a count counts ("plies")
    std::string_view zeroMeans{};  // a count's meaning of 0, which is then valid too
    bool command = true;           // kelmarix-classify takes it
    std::string_view help{};       // --help's text, its lines joined by "\n"
};

// Every option, in the order of --help.
std::span<const OptionSpec> ClassificationOptions();
// The option of that command name; nullptr when none has it.
const OptionSpec* FindOption(std::string_view name);
// The option of that command name, which the table holds.
const OptionSpec& OptionNamed(std::string_view name);

// The position of value among a choice's values, or nothing.
std::optional<int> ChoiceOf(const OptionSpec& option, std::string_view value);
// A count given as text: digits only, no more of them than the maximum has, in range.
std::optional<int> CountOf(const OptionSpec& option, std::string_view text);
// Whether n is a count that the option takes.
bool CountValid(const OptionSpec& option, long long n);
// A tag name that may be written: 1 to kMaxTagName letters, digits or underscores, a letter first,
// none of the Seven Tag Roster, FEN or SetUp.
bool ValidTagName(std::string_view name);

// The error for a value that the option refuses: what names the option as its front-end shows it
// ("--assign", "assign", "maxPlies"), given the value as it is to be shown (quoted or not).
std::string OptionValueError(const OptionSpec& option, std::string_view what, std::string_view given);
// The error for a tag name that is not valid, what naming the option.
std::string TagNameError(std::string_view what, std::string_view name);

// The option's lines of --help: "  -j, --jobs N" or "      --name VALUE", then its text from
// kHelpTextColumn, each line ending in "\n".
std::string OptionHelp(const OptionSpec& option);

}  // namespace kelmarix
