// EcoSources.cpp
#include "convert/EcoSources.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "base/MiscUnit.h"
#include "base/WorkShares.h"

namespace kelmarix {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// A blank or one of "{}();": what ends a word of move text.
bool EndsWord(char c) {
    switch (c) {
        case '{':
        case '}':
        case '(':
        case ')':
        case ';':
            return true;
        default:
            return IsBlank(c);
    }
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Tabs and line ends become blanks, runs of blanks one blank, leading and trailing blanks go.
std::string TidyName(std::string_view s) {
    std::string out(s);
    std::replace_if(out.begin(), out.end(), IsBlank, ' ');
    TidyText(out);
    return out;
}

// Walks the text line by line, without line ends (a CR before the LF is dropped), numbering from 1.
class LineWalker {
  public:
    // linesBefore: the lines of the file before the text, when the text is a part of it.
    explicit LineWalker(std::string_view text, int linesBefore = 0) : text_(text), number_(linesBefore) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);  // UTF-8 byte-order mark
    }
    bool Next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        line = text_.substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos_ = end + 1;
        ++number_;
        return true;
    }
    int Number() const { return number_; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int number_;
};

// A code such as B12, B12a or B12a1.
bool IsEcoCodeWord(std::string_view w) {
    if (w.size() < 3 || w.size() > 5) return false;
    if (w[0] < 'A' || w[0] > 'Z' || !IsDigit(w[1]) || !IsDigit(w[2])) return false;
    if (w.size() >= 4 && (w[3] < 'a' || w[3] > 'z')) return false;
    if (w.size() == 5 && !IsDigit(w[4])) return false;
    return true;
}

bool IsTerminator(std::string_view w) {
    return w == "*" || w == "1-0" || w == "0-1" || w == "1/2-1/2" || w == "1/2";
}

std::string_view FirstWord(std::string_view s) {
    s = Trim(s);
    std::size_t end = 0;
    while (end < s.size() && !IsBlank(s[end])) ++end;
    return s.substr(0, end);
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

// Brace depth after a line of move text: comments may run over several lines.
int BraceDepthAfter(std::string_view line, int depth) {
    for (char c : line) {
        if (c == '{') ++depth;
        if (c == '}' && depth > 0) --depth;
    }
    return depth;
}

// Lists text that became no entry, its words tidied and cut to a readable length.
void Remnant(std::vector<SourceRemnant>* unused, int line, std::string_view text) {
    constexpr std::size_t kRemnantChars = 60;
    if (unused == nullptr) return;
    std::string tidied = TidyName(text);
    if (tidied.empty()) return;
    if (tidied.size() > kRemnantChars) tidied = tidied.substr(0, kRemnantChars - 3) + "...";
    unused->push_back({line, std::move(tidied)});
}

}  // namespace

std::string_view EcoLayoutName(EcoLayout layout) {
    switch (layout) {
        case EcoLayout::Scid:
            return "SCID ECO file";
        case EcoLayout::Pgn:
            return "PGN ECO file";
        case EcoLayout::Tsv:
            return "tab-separated list";
        case EcoLayout::Unknown:
            break;
    }
    return "unknown layout";
}

EcoLayout DetectEcoLayout(std::string_view content) {
    LineWalker lines(content);
    std::string_view line;
    while (lines.Next(line)) {
        const std::string_view t = Trim(line);
        if (t.empty() || t.front() == '#') continue;
        if (line.find('\t') != std::string_view::npos && Lower(Trim(SplitTabs(line).front())) == "eco")
            return EcoLayout::Tsv;
        if (t.front() == '[' || t.front() == '{') return EcoLayout::Pgn;
        const std::string_view code = FirstWord(t);
        const std::string_view rest = Trim(t.substr(code.size()));
        if (IsEcoCodeWord(code) && !rest.empty() && rest.front() == '"') return EcoLayout::Scid;
        return EcoLayout::Unknown;
    }
    return EcoLayout::Unknown;
}

std::vector<std::string> SplitMoveText(std::string_view text, std::string* fault) {
    std::vector<std::string> tokens;
    std::string_view problem;
    const auto note = [&problem](std::string_view what) {
        if (problem.empty()) problem = what;
    };
    int variationDepth = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (IsBlank(c)) {
            ++i;
        } else if (c == '{') {
            const std::size_t close = text.find('}', i);
            if (close == std::string_view::npos) note("a { without }");
            i = close == std::string_view::npos ? text.size() : close + 1;
        } else if (c == '}') {
            note("a } without {");
            ++i;
        } else if (c == ';') {
            const std::size_t end = text.find('\n', i);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else if (c == '(' || c == ')') {
            if (c == '(') ++variationDepth;
            if (c == ')' && variationDepth == 0) note("a ) without (");
            if (c == ')' && variationDepth > 0) --variationDepth;
            ++i;
        } else {
            // Not blank and none of "{}();": the word has at least this one character.
            std::size_t end = i;
            while (end < text.size() && !EndsWord(text[end])) ++end;
            std::string_view word = text.substr(i, end - i);
            i = end;
            if (variationDepth > 0 || word.front() == '$') continue;
            if (IsTerminator(word)) break;
            std::size_t digits = 0;
            while (digits < word.size() && IsDigit(word[digits])) ++digits;
            if (digits == word.size()) continue;  // a bare move number
            if (digits > 0 && word[digits] == '.') word.remove_prefix(digits);
            if (word.front() == '.') {
                while (!word.empty() && word.front() == '.') word.remove_prefix(1);
            }
            if (word.empty() || word == "e.p.") continue;  // an en passant mark after its move
            tokens.emplace_back(word);
        }
    }
    if (variationDepth > 0) note("a ( without )");
    if (fault != nullptr) *fault = std::string(problem);
    return tokens;
}

namespace {

// SCID ECO file. Each entry begins with a code word; the double-quoted name follows, then the moves
// up to the word "*". A code word at the start of a line also begins a new entry when the previous
// one lacked its "*"; words outside any entry are passed over and listed as unused, once per line.
// Reads the entries of a part of the file that begins at the start of its line linesBefore + 1.
void ReadScidPart(std::string_view content, int linesBefore, std::vector<EcoSourceEntry>& entries,
                  std::vector<SourceRemnant>* unused) {
    enum class State { Outside, Name, Moves } state = State::Outside;
    EcoSourceEntry entry;
    std::string moveText;
    auto finish = [&] {
        std::string fault;
        entry.moves = SplitMoveText(moveText, &fault);
        if (entry.fault.empty()) entry.fault = fault;
        entries.push_back(std::move(entry));
        entry = EcoSourceEntry{};
        moveText.clear();
        state = State::Outside;
    };
    LineWalker lines(content, linesBefore);
    std::string_view line;
    std::string passed;  // the words of this line outside any entry
    while (lines.Next(line)) {
        std::string_view rest = Trim(line);
        if (rest.empty() || rest.front() == '#') continue;
        if (state != State::Outside && IsEcoCodeWord(FirstWord(rest))) finish();
        passed.clear();
        while (!(rest = Trim(rest)).empty()) {
            if (state == State::Name) {
                state = State::Moves;
                if (rest.front() == '"') {
                    const std::size_t close = rest.find('"', 1);
                    if (close == std::string_view::npos) entry.fault = "a name without its closing \"";
                    const std::size_t end = close == std::string_view::npos ? rest.size() : close;
                    entry.name = TidyName(rest.substr(1, end - 1));
                    rest.remove_prefix(std::min(rest.size(), end + 1));
                    continue;
                }
            }
            const std::string_view word = FirstWord(rest);
            rest.remove_prefix(word.size());
            if (state == State::Outside) {
                if (IsEcoCodeWord(word)) {
                    entry.code = std::string(word);
                    entry.line = lines.Number();
                    state = State::Name;
                } else {
                    if (!passed.empty()) passed += ' ';
                    passed += word;
                }
            } else if (word == "*") {
                finish();
            } else {
                moveText += word;
                moveText += ' ';
            }
        }
        if (!passed.empty()) Remnant(unused, lines.Number(), passed);
    }
    if (state != State::Outside) finish();
}

constexpr std::size_t kScidBytesPerPart = 64 * 1024;

// The start of the first line after from whose first word is a code word, or the end of the text.
// Such a line begins an entry whatever came before it, so the file can be read in parts cut there.
std::size_t NextEntryLine(std::string_view content, std::size_t from) {
    std::size_t at = content.find('\n', from);
    while (at != std::string_view::npos) {
        ++at;
        const std::size_t end = std::min(content.find('\n', at), content.size());
        if (IsEcoCodeWord(FirstWord(content.substr(at, end - at)))) return at;
        at = end < content.size() ? end : std::string_view::npos;
    }
    return content.size();
}

}  // namespace

// A long file is read in parts, each beginning at a line that begins an entry, on threads of their
// own; the parts' entries and unused texts follow one another in file order, as one pass gives them.
std::vector<EcoSourceEntry> ReadScidEco(std::string_view content, std::vector<SourceRemnant>* unused,
                                        const EcoPartWork& work, bool* worked) {
    if (worked) *worked = false;
    std::vector<std::size_t> starts{0};
    const std::size_t shares = ShareCount(content.size(), kScidBytesPerPart, kMaxEcoSourceParts);
    for (std::size_t s = 1; s < shares; ++s) {
        const std::size_t at = NextEntryLine(content, std::max(starts.back(), content.size() / shares * s));
        if (at >= content.size()) break;
        if (at > starts.back()) starts.push_back(at);
    }
    starts.push_back(content.size());
    const std::size_t parts = starts.size() - 1;
    std::vector<EcoSourceEntry> entries;
    if (parts == 1) {
        ReadScidPart(content, 0, entries, unused);
        return entries;
    }
    std::vector<int> linesBefore(parts, 0);
    for (std::size_t k = 1; k < parts; ++k) {
        linesBefore[k] = linesBefore[k - 1] + static_cast<int>(std::count(content.begin() + starts[k - 1],
                                                                          content.begin() + starts[k], '\n'));
    }
    std::vector<std::vector<EcoSourceEntry>> partEntries(parts);
    std::vector<std::vector<SourceRemnant>> partUnused(parts);
    std::vector<char> failed(parts, 0);
    RunShares(parts, parts, [&](std::size_t, std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            try {
                ReadScidPart(content.substr(starts[k], starts[k + 1] - starts[k]), linesBefore[k],
                             partEntries[k], unused ? &partUnused[k] : nullptr);
                if (work) work(k, partEntries[k]);
            } catch (...) {
                failed[k] = 1;  // out of memory on a thread: the caller's thread reads the file once more
            }
        }
    });
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) {
        if (unused) unused->clear();
        ReadScidPart(content, 0, entries, unused);
        return entries;
    }
    std::size_t total = 0;
    for (const std::vector<EcoSourceEntry>& part : partEntries) total += part.size();
    entries.reserve(total);
    for (std::size_t k = 0; k < parts; ++k) {
        std::move(partEntries[k].begin(), partEntries[k].end(), std::back_inserter(entries));
        if (unused) std::move(partUnused[k].begin(), partUnused[k].end(), std::back_inserter(*unused));
    }
    if (worked) *worked = static_cast<bool>(work);
    return entries;
}

namespace {

struct PgnTags {
    std::string eco, opening, variation, subVariation;
    bool any = false;
};

// Reads every [Name "value"] tag of the line into the tags that name an opening.
void ReadTagLine(std::string_view line, PgnTags& tags) {
    std::size_t i = 0;
    while ((i = line.find('[', i)) != std::string_view::npos) {
        ++i;
        std::size_t nameEnd = i;
        while (nameEnd < line.size() && !IsBlank(line[nameEnd]) && line[nameEnd] != '"') ++nameEnd;
        const std::string name = Lower(line.substr(i, nameEnd - i));
        const std::size_t open = line.find('"', nameEnd);
        if (open == std::string_view::npos) return;
        std::string value;
        std::size_t j = open + 1;
        for (; j < line.size() && line[j] != '"'; ++j) {
            if (line[j] == '\\' && j + 1 < line.size()) ++j;
            value += line[j];
        }
        i = j + 1;
        tags.any = true;
        value = TidyName(value);
        if (name == "eco") tags.eco = value;
        if (name == "opening") tags.opening = value;
        if (name == "variation") tags.variation = value;
        if (name == "subvariation") tags.subVariation = value;
    }
}

// Opening, then ": " and Variation, then ", " and SubVariation.
std::string PgnEntryName(const PgnTags& tags) {
    std::string name = tags.opening;
    if (!tags.variation.empty()) name += (name.empty() ? "" : ": ") + tags.variation;
    if (!tags.subVariation.empty()) {
        name += (name.empty() ? "" : tags.variation.empty() ? ": " : ", ") + tags.subVariation;
    }
    return name;
}

}  // namespace

// PGN ECO file. A game is its tag lines and the move text after them; a tag line after move text
// begins the next game. Comments before the first game are passed over. A tag line inside a comment
// means the comment was never closed: it ends there, and the tag line begins the next game. A game
// of neither tags nor moves is listed as unused.
std::vector<EcoSourceEntry> ReadPgnEco(std::string_view content, std::vector<SourceRemnant>* unused) {
    std::vector<EcoSourceEntry> entries;
    PgnTags tags;
    std::string moveText;
    bool open = false;
    bool haveMoves = false;
    int startLine = 0;
    int braceDepth = 0;
    int commentLine = 0;  // where the comment before the first game begins
    auto finish = [&] {
        if (open) {
            EcoSourceEntry entry;
            entry.code = tags.eco;
            entry.name = PgnEntryName(tags);
            entry.moves = SplitMoveText(moveText, &entry.fault);
            entry.line = startLine;
            if (tags.any || !entry.moves.empty() || !entry.fault.empty()) {
                entries.push_back(std::move(entry));
            } else {
                Remnant(unused, startLine, moveText);
            }
        }
        tags = PgnTags{};
        moveText.clear();
        open = haveMoves = false;
    };
    LineWalker lines(content);
    std::string_view line;
    while (lines.Next(line)) {
        const std::string_view t = Trim(line);
        if (braceDepth > 0 && !t.empty() && t.front() == '[') {
            if (!open) Remnant(unused, commentLine, "a { without }");
            braceDepth = 0;
        }
        if (braceDepth == 0) {
            if (t.empty() || t.front() == '%') continue;
            if (t.front() == '[') {
                if (haveMoves) finish();
                if (!open) startLine = lines.Number();
                open = true;
                ReadTagLine(t, tags);
                continue;
            }
            if (!open && t.front() == '{') {  // a comment before the first game
                braceDepth = BraceDepthAfter(t, 0);
                commentLine = lines.Number();
                // Moves after the closing brace begin a game without tags.
                if (braceDepth > 0 || Trim(t.substr(t.rfind('}') + 1)).empty()) continue;
            }
            if (!open) startLine = lines.Number();
            open = haveMoves = true;
        }
        braceDepth = BraceDepthAfter(t, braceDepth);
        if (open) {
            moveText += t;
            moveText += '\n';
        }
    }
    if (braceDepth > 0 && !open) Remnant(unused, commentLine, "a { without }");
    finish();
    return entries;
}

// Tab-separated list: the header line names the columns; eco, name and pgn are read.
std::vector<EcoSourceEntry> ReadTsvEco(std::string_view content) {
    std::vector<EcoSourceEntry> entries;
    std::size_t ecoColumn = 0, nameColumn = 1, pgnColumn = 2;
    bool haveHeader = false;
    LineWalker lines(content);
    std::string_view line;
    while (lines.Next(line)) {
        if (Trim(line).empty()) continue;
        const std::vector<std::string_view> fields = SplitTabs(line);
        if (!haveHeader) {
            haveHeader = true;
            for (std::size_t k = 0; k < fields.size(); ++k) {
                const std::string field = Lower(Trim(fields[k]));
                if (field == "eco") ecoColumn = k;
                if (field == "name") nameColumn = k;
                if (field == "pgn") pgnColumn = k;
            }
            continue;
        }
        auto field = [&](std::size_t k) { return k < fields.size() ? Trim(fields[k]) : std::string_view(); };
        EcoSourceEntry entry;
        entry.code = std::string(field(ecoColumn));
        entry.name = TidyName(field(nameColumn));
        entry.moves = SplitMoveText(field(pgnColumn), &entry.fault);
        entry.line = lines.Number();
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<EcoSourceEntry> ReadEcoSource(std::string_view content, EcoLayout layout,
                                          std::vector<SourceRemnant>* unused, const EcoPartWork& work,
                                          bool* worked) {
    if (worked) *worked = false;
    switch (layout) {
        case EcoLayout::Scid:
            return ReadScidEco(content, unused, work, worked);
        case EcoLayout::Pgn:
            return ReadPgnEco(content, unused);
        case EcoLayout::Tsv:
            return ReadTsvEco(content);
        case EcoLayout::Unknown:
            break;
    }
    return {};
}

}  // namespace kelmarix
