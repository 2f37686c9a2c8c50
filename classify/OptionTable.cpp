// OptionTable.cpp
#include "classify/OptionTable.h"

#include <array>

#include "chess/Board.h"
#include "pgn/TagSection.h"

namespace kelmarix {
namespace {

constexpr std::array<std::string_view, 2> kMatchValues = {"ply", "position"};
constexpr std::array<std::string_view, 4> kAssignValues = {"missing", "fill", "always", "none"};

constexpr std::array kOptions = {
    OptionSpec{.name = "extended-codes",
               .python = "extended_codes",
               .library = "extendedCodes",
               .help = "keep a list's codes whole (A00t, B12a, E99b2), not their first three\n"
                       "characters"},
    OptionSpec{.name = "match",
               .valueName = "RULE",
               .python = "match",
               .library = "match",
               .type = OptionType::Choice,
               .defaultValue = "ply",
               .values = kMatchValues,
               .help = "ply: the line followed to the deepest ply, as Phase III (the default);\n"
                       "position: the deepest named position (where a line ends) the game\n"
                       "reaches, whatever the move order (placement, side to move, castling\n"
                       "rights and an en passant square that can be taken); a position that\n"
                       "lines pass stands for the named position before it on the first line\n"
                       "through it when that has the line's code; of the lines ending there,\n"
                       "the one played move by move, else the first; every line of a list\n"
                       "counts, and set-up games are matched from their own start"},
    OptionSpec{.name = "max-plies",
               .valueName = "N",
               .python = "max_plies",
               .library = "maxPlies",
               .type = OptionType::Count,
               .defaultValue = "40",
               .minimum = 1,
               .maximum = kMoveHistoryPlies,
               .unit = "plies",
               .help = "with --match position, the game's first N plies (default 40)"},
    OptionSpec{.name = "assign",
               .valueName = "WHEN",
               .python = "assign",
               .library = "assign",
               .type = OptionType::Choice,
               .defaultValue = "missing",
               .values = kAssignValues,
               .help = "missing: add the tags a game lacks, keep existing values, and keep the\n"
                       "opening tag of a game whose kept code differs from the new one on its\n"
                       "first three characters (the default);\n"
                       "fill: add every missing tag on its own, as Phase III's option X;\n"
                       "always: add missing tags and replace values that differ;\n"
                       "none: change nothing (with --report, a report of what would be assigned)"},
    OptionSpec{.name = "opening",
               .python = "opening",
               .library = "opening",
               .defaultValue = "on",
               .help = "handle the opening tag as well (the default)"},
    OptionSpec{.name = "code-only", .help = "handle the code tag only"},
    OptionSpec{.name = "variation-tags",
               .python = "variation_tags",
               .library = "variationTags",
               .help = "write a name \"Opening: Variation, Sub\" as the tags Opening, Variation\n"
                       "and SubVariation"},
    OptionSpec{.name = "variation-tag",
               .valueName = "NAME",
               .python = "variation_tag",
               .library = "variationTag",
               .type = OptionType::TagName,
               .defaultValue = "Variation",
               .command = false,
               .help = "the tag of the variation (default Variation)"},
    OptionSpec{.name = "sub-variation-tag",
               .valueName = "NAME",
               .python = "sub_variation_tag",
               .library = "subVariationTag",
               .type = OptionType::TagName,
               .defaultValue = "SubVariation",
               .command = false,
               .help = "the tag of the sub-variation (default SubVariation)"},
    OptionSpec{.name = "ignore-line-codes",
               .python = "ignore_line_codes",
               .library = "ignoreLineCodes",
               .help = "cut a line's code at its first \"/\" (C42/3 gives C42)"},
    OptionSpec{.name = "code-tag",
               .valueName = "NAME",
               .python = "code_tag",
               .library = "codeTag",
               .type = OptionType::TagName,
               .defaultValue = "ECO",
               .help = "the tag of the code (default ECO; NIC, for example)"},
    OptionSpec{.name = "opening-tag",
               .valueName = "NAME",
               .python = "opening_tag",
               .library = "openingTag",
               .type = OptionType::TagName,
               .defaultValue = "Opening",
               .help = "the tag of the opening (default Opening); tag names are a letter, then\n"
                       "letters, digits or underscores, none of the Seven Tag Roster, FEN or\n"
                       "SetUp, and the two tags differ"},
    OptionSpec{.name = "hash",
               .python = "hash",
               .library = "hash",
               .help = "pre-check hashes in the condensed table (the same results)"},
    OptionSpec{.name = "jobs",
               .shortName = 'j',
               .valueName = "N",
               .python = "jobs",
               .library = "threads",
               .type = OptionType::Count,
               .defaultValue = "0",
               .minimum = 1,
               .maximum = kMaxThreads,
               .unit = "threads",
               .zeroMeans = "one per core",
               .help = "classify on N threads, 1 to 1024 (default, and 0: one per core); the\n"
                       "output, report and summary are the same for every N"},
};

bool AllDigitsIn(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

std::span<const OptionSpec> ClassificationOptions() {
    return kOptions;
}

const OptionSpec* FindOption(std::string_view name) {
    for (const OptionSpec& option : kOptions) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

const OptionSpec& OptionNamed(std::string_view name) {
    return *FindOption(name);
}

std::optional<int> ChoiceOf(const OptionSpec& option, std::string_view value) {
    for (std::size_t i = 0; i < option.values.size(); ++i) {
        if (option.values[i] == value) return static_cast<int>(i);
    }
    return std::nullopt;
}

bool CountValid(const OptionSpec& option, long long n) {
    return (n == 0 && !option.zeroMeans.empty()) || (n >= option.minimum && n <= option.maximum);
}

std::optional<int> CountOf(const OptionSpec& option, std::string_view text) {
    if (text.empty() || text.size() > std::to_string(option.maximum).size() || !AllDigitsIn(text))
        return std::nullopt;
    const int n = std::stoi(std::string(text));
    if (!CountValid(option, n)) return std::nullopt;
    return n;
}

bool ValidTagName(std::string_view name) {
    return name.size() <= kMaxTagName && IsAssignableTagName(name);
}

std::string TagNameError(std::string_view what, std::string_view name) {
    return std::string(what) + " takes a tag name of 1 to " + std::to_string(kMaxTagName) +
           " letters, digits or underscores, a letter first, and none of the Seven Tag Roster, FEN or SetUp, "
           "not \"" +
           std::string(name) + "\"";
}

std::string OptionValueError(const OptionSpec& option, std::string_view what, std::string_view given) {
    std::string error(what);
    switch (option.type) {
        case OptionType::Flag:
            return error + " takes no value";
        case OptionType::TagName:
            return TagNameError(what, given);
        case OptionType::Choice:
            error += " takes ";
            for (std::size_t i = 0; i < option.values.size(); ++i) {
                if (i > 0) error += i + 1 == option.values.size() ? " or " : ", ";
                error += option.values[i];
            }
            break;
        case OptionType::Count:
            error += " takes a number of " + std::string(option.unit) + " from " +
                     std::to_string(option.minimum) + " to " + std::to_string(option.maximum);
            if (!option.zeroMeans.empty()) error += ", or 0 for " + std::string(option.zeroMeans);
            break;
    }
    return error + ", not " + std::string(given);
}

std::string OptionHelp(const OptionSpec& option) {
    std::string text = option.shortName != 0 ? std::string("  -") + option.shortName + ", --" : "      --";
    text += option.name;
    if (!option.valueName.empty()) text.append(" ").append(option.valueName);
    text.append(text.size() < kHelpTextColumn ? kHelpTextColumn - text.size() : 1, ' ');
    for (const char c : option.help) {
        text += c;
        if (c == '\n') text.append(kHelpTextColumn, ' ');
    }
    return text + "\n";
}

}  // namespace kelmarix
