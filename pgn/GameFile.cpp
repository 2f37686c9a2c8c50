// GameFile.cpp
// A game is the run of non-empty lines up to and including its terminator line. Each line is tidied
// and, unless it is a tag line, has its full stops closed up, so that 1. e4 and 1 . e4 are both
// stored as 1.e4 while a tag value such as "St. Petersburg" stays as written. The raw lines are kept
// beside the text until the game is known to be good, so that a rejected game can be written back
// exactly as it was read.
#include "pgn/GameFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/MiscUnit.h"
#include "console/Prompts.h"

namespace kelmarix {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

void ReportPosition(Console& console, int32_t line, int16_t gameCount, std::string_view message) {
    console.NewLine();
    console.Write("Error in game text at or about Line " + std::to_string(line) + ", Game " +
                  std::to_string(gameCount) + " or " + std::to_string(gameCount + 1));
    console.NewLine();
    console.NewLine();
    console.Write(message);
    PressEnterToContinue(console);
}

void ReportFailure(Console& console, GameFailure failure, int32_t line, int16_t gameCount) {
    switch (failure) {
        case GameFailure::TooLong:
        case GameFailure::NoMoveOne:
            ReportPosition(console, line, gameCount, GameFailureText(failure));
            break;
        case GameFailure::NotTerminated:
            console.NewLine();
            console.Write(GameFailureText(failure));
            PressEnterToContinue(console);
            break;
        case GameFailure::None:
        case GameFailure::NothingLeft:
            break;
    }
}

// The result code of a failed open, as the operating system names the cause.
int OpenFailureCode(std::string_view name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(fs::path(std::string(name)), ec);
    if (name.empty() || !fs::exists(status)) return ENOENT;
    if (ec) return ec.value();
    if (fs::is_directory(status)) return EISDIR;
    return EACCES;
}

void SetErrorText(std::string& errorText, std::string text) {
    if (text.size() > kMaxText) text.resize(kMaxText);
    errorText = std::move(text);
}

}  // namespace

std::string_view GameFailureText(GameFailure failure) {
    switch (failure) {
        case GameFailure::TooLong:
            return "Too much game text preceding terminator";
        case GameFailure::NoMoveOne:
            return "Move 1 not found";
        case GameFailure::NotTerminated:
            return "Last game not terminated";
        case GameFailure::None:
        case GameFailure::NothingLeft:
            break;
    }
    return {};
}

// ---- Reading ----

bool GameReader::NextLine() {
    if (atEnd_ || !lines_.ReadLine(raw_, kMaxGameLine)) {
        atEnd_ = true;
        return false;
    }
    if (lineCount_ == 0 && raw_.starts_with(kByteOrderMark)) {
        raw_.erase(0, kByteOrderMark.size());
        byteOrderMark_ = true;
    }
    ++lineCount_;
    line_ = raw_;
    TidyText(line_);
    atEnd_ = lines_.AtEnd();
    return true;
}

bool GameReader::TextFollows() {
    while (NextLine()) {
        if (!line_.empty()) return true;
    }
    return false;
}

GameFailure GameReader::ReadOneGame(GameEntry& entry) {
    entry = GameEntry{};
    std::string& text = entry.GameText;
    std::string emptyLines;      // raw empty lines inside the game, kept once a line follows them
    std::size_t textLength = 0;  // length of the text before its full stops are closed up
    bool anyLine = false;
    bool terminated = false;
    bool tooLong = false;
    int terminatorLength = 0;

    while (!terminated && NextLine()) {
        if (line_.empty()) {
            if (anyLine) emptyLines.append(raw_).append(kLineEnd);
            continue;
        }
        entry.RawLines.append(emptyLines).append(raw_);
        emptyLines.clear();
        anyLine = true;
        if (lines_.LineWasCut()) {
            // The line's end decides, not the characters kept of it: a game whose terminator lies
            // beyond the line buffer ends there, and the next game is read as it is. Its kept
            // characters are followed by the terminator, so that the game written back ends there too.
            std::string tail(lines_.LineTail());
            TidyText(tail);
            terminated = IsTerminatorLine(tail, terminatorLength);
            if (terminated) entry.RawLines.append(" ").append(tail.substr(tail.size() - terminatorLength));
        } else {
            terminated = IsTerminatorLine(line_, terminatorLength);
        }
        entry.RawLines.append(kLineEnd);
        if (tooLong) continue;  // read on to the game's own terminator line

        textLength += line_.size() + (terminated ? 0 : 1);
        if (textLength > kMaxGameText) {
            tooLong = true;
            failureLine_ = lineCount_;
            text.clear();
            continue;
        }
        AppendGameTextLine(text, line_, terminated);
    }

    GameFailure failure = GameFailure::None;
    if (tooLong) {
        failure = GameFailure::TooLong;
    } else if (!terminated) {
        if (!anyLine) {
            entry = GameEntry{};
            return GameFailure::NothingLeft;
        }
        failureLine_ = lineCount_;
        failure = GameFailure::NotTerminated;
    } else {
        const int movesStart = FindMoveOne(text);
        if (movesStart < 0) {
            failureLine_ = lineCount_;
            failure = GameFailure::NoMoveOne;
        } else {
            const int movesLength = static_cast<int>(text.size()) - movesStart - terminatorLength - 1;
            entry.MovesStart = static_cast<int16_t>(movesStart);
            entry.MovesLength = static_cast<int16_t>(std::max(movesLength, 0));
        }
    }

    if (failure == GameFailure::None) {
        entry.RawLines.clear();
        entry.RawLines.shrink_to_fit();
        text.shrink_to_fit();
    } else {
        entry.Rejected = true;
        entry.GameText.clear();
        entry.GameText.shrink_to_fit();
        entry.RawLines.shrink_to_fit();
    }
    return failure;
}

void ReadGames(Console& console, TextLineReader& lines, int limit, GameTable& table) {
    table.Games.clear();
    table.GameCount = 0;
    table.Games.reserve(static_cast<std::size_t>(std::clamp(limit, 0, kMaxGames)));
    GameReader reader(lines);
    while (!reader.AtEnd() && table.GameCount < limit) {
        GameEntry entry;
        const GameFailure failure = reader.ReadOneGame(entry);
        if (failure == GameFailure::NothingLeft) continue;
        ReportFailure(console, failure, reader.FailureLine(), table.GameCount);
        table.Games.push_back(std::move(entry));
        ++table.GameCount;
    }
    table.ByteOrderMark = reader.ByteOrderMark();
    if (table.GameCount >= limit && reader.TextFollows()) {
        console.NewLine();
        console.Write("Games in file exceed " + std::to_string(limit) + ". Balance ignored.");
        console.NewLine();
        PressEnterToContinue(console);
    }
}

bool LoadGameFile(Console& console, std::string_view fileName, GameTable& table, std::string& errorText) {
    errorText.clear();
    ReleaseGames(table);
    TextLineReader lines;
    if (!lines.Open(fileName)) {
        SetErrorText(errorText,
                     "I/O Result : " + ZeroFillNumber(static_cast<int16_t>(OpenFailureCode(fileName)), 3) +
                         " Could not open " + std::string(fileName));
        return false;
    }
    if (lines.AtEnd()) {
        SetErrorText(errorText, "File " + std::string(fileName) + " does not hold any games");
        return false;
    }
    ReadGames(console, lines, kMaxGames, table);
    lines.Close();
    const bool anyGame =
        std::any_of(table.Games.begin(), table.Games.end(), [](const GameEntry& g) { return !g.Rejected; });
    if (!anyGame) {
        ReleaseGames(table);
        SetErrorText(errorText, "No games to get");
        return false;
    }
    return true;
}

// ---- Writing ----

int WriteGameText(FileReplacement& file, const GameEntry& game) {
    std::string out;
    AppendGameText(game, out);
    return file.Write(out);
}

void ReleaseGames(GameTable& table) {
    table.Games.clear();
    table.Games.shrink_to_fit();
    table.GameCount = 0;
    table.ByteOrderMark = false;
}

}  // namespace kelmarix
