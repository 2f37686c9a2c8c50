// PhaseFour.cpp
#include "stats/PhaseFour.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "base/MiscUnit.h"
#include "console/Prompts.h"
#include "console/Termination.h"
#include "files/FileReplacement.h"
#include "files/FileSystem.h"
#include "index/IndexFiles.h"
#include "stats/TallyFile.h"

namespace kelmarix {

std::optional<ReportLine> ToReportLine(std::string_view indexLine) {
    const std::size_t mark = indexLine.find('>');
    if (mark == std::string_view::npos) return std::nullopt;
    // The moves end before the blank that precedes the ">".
    return ReportLine{std::string(indexLine.substr(mark + 1)),
                      std::string(indexLine.substr(0, mark == 0 ? 0 : mark - 1))};
}

namespace {

void WriteNumber(Console& console, int value) {
    console.Write(std::to_string(value));
}

std::string IndexFilePath(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    return (std::filesystem::path(std::string(folder)) / std::string(name)).string();
}

// Erases the tally file for the Recording option "Reset".
void ResetRecording(Console& console, std::string_view indexFolder) {
    const std::string path = TallyFilePath(indexFolder);
    console.NewLine();
    if (FileSizeOf(path)) {
        std::error_code ignored;  // a failure is passed over
        std::filesystem::remove(path, ignored);
        console.Write(" index file ");
        console.Write(kTallyFileName);
        console.WriteLine(" erased");
    } else {
        console.WriteLine(" recording has already been reset");
    }
}

// The line texts of the first size lines of Kelmarix.NX1.
std::vector<ReportLine> LoadReportLines(Console& console, int size, std::string_view indexFolder) {
    console.NewLine();
    console.WriteLine(" Loading index 1");
    const std::optional<std::vector<std::string>> lines =
        ReadIndexLines(IndexFilePath(indexFolder, kIndexTextFile));
    if (!lines) Terminate(console, "can't read .NX1 index");
    std::vector<ReportLine> report;
    report.reserve(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        // A line beyond the end of the file has no ">" either.
        std::optional<ReportLine> line;
        if (static_cast<std::size_t>(i) < lines->size()) line = ToReportLine((*lines)[i]);
        if (!line) Terminate(console, ".NX1 index file damaged");
        report.push_back(std::move(*line));
    }
    return report;
}

// The dialogue of one Phase IV run over the loaded tally and line texts.
class HitReport {
  public:
    HitReport(Console& console, std::string_view statsOutputFile, const TallyArray& tally,
              std::vector<ReportLine> lines)
        : console_(console),
          statsName_(statsOutputFile),
          tally_(tally),
          lines_(std::move(lines)),
          statsFile_(std::string(statsOutputFile)) {}

    void Run() {
        WriteIntroduction();
        FindRange();
        RunDialogue();
        CloseStatsFile();
    }

  private:
    int CountOf(int line) const { return CountAt(tally_, line); }

    void WriteIntroduction() {
        console_.NewLine();
        console_.Write(" To send lines to file ");
        console_.Write(statsName_);
        console_.WriteLine(" follow your selection");
        console_.WriteLine(" number with an \"F\" (eg, 8f).");
        console_.WriteLine(" Note: hit counts max out at 255");
    }

    // Lines without hits count as 0, so most is 0 when no line has a hit.
    void FindRange() {
        for (int i = 1; i <= tally_.Size; ++i) {
            const int count = CountOf(i);
            if (i == 1 || count < least_) least_ = count;
            if (i == 1 || count > most_) most_ = count;
        }
    }

    void AskForValue(bool firstPass, std::string& answer) {
        console_.NewLine();
        if (firstPass) {
            console_.Write(" There are ");
            WriteNumber(console_, tally_.Size);
            console_.Write(" opening lines with hits ranging from ");
            WriteNumber(console_, least_);
            console_.Write(" to ");
            WriteNumber(console_, most_);
            console_.WriteLine(".");
            console_.WriteLine(" Enter a hit value for a display of the lines.");
            console_.NewLine();
            console_.WriteLine(" When done, press Enter");
        } else {
            if (sendToFile_) {
                console_.WriteLine(" sent to file");
                console_.NewLine();
            }
            console_.Write(" Enter a value between ");
            WriteNumber(console_, least_);
            console_.Write(" and ");
            WriteNumber(console_, most_);
            console_.WriteLine("...");
        }
        console_.NewLine();
        console_.Write(" Hits > ");
        console_.Flush();
        answer = console_.ReadLine(kHitsAnswerChars);
        CleanUpper(answer);
    }

    // An "F" in the answer sends this listing to the statistics file, opened at the first one. When
    // the user cancels the question for an existing file, the listing goes to the console instead and
    // the next "F" asks again.
    void TakeFileMark(std::string& answer) {
        sendToFile_ = false;
        if (!ReplaceFirst("", "F", answer)) return;
        TidyText(answer);
        if (!fileOpen_) {
            if (!OpenStatsFile()) return;
            WriteToStats("");
            WriteToStats("Note: these lines can be read with chess reader, Pelnoro");
        }
        sendToFile_ = true;
    }

    void RunDialogue() {
        bool firstPass = true;
        std::string answer;
        do {
            AskForValue(firstPass, answer);
            firstPass = false;
            if (!answer.empty() && answer[0] == 'Q') QuitProgram(console_);
            TakeFileMark(answer);
            int value = 0;
            if (AllDigits(answer)) {
                value = ToIntOrZero(answer);
                if (value > most_) {
                    console_.NewLine();
                    console_.Write(" out of range. more? (y/n) > ");
                    console_.Flush();
                    if (!AskYesNo(console_)) answer.clear();
                }
            } else {
                answer.clear();
            }
            if (!answer.empty()) ListLines(value);
            if (answer.empty()) {
                console_.NewLine();
                console_.Write(" continue? (y/n) > ");
                console_.Flush();
                if (AskYesNo(console_)) answer = "*";
            }
        } while (!answer.empty());
    }

    bool SomeLineHas(int count) const {
        for (int i = 1; i <= tally_.Size; ++i) {
            if (CountOf(i) == count) return true;
        }
        return false;
    }

    // Lists the lines with the largest count not above value that some line has (or 1).
    void ListLines(int value) {
        int t = value;
        if (t >= 1) {
            while (!SomeLineHas(t) && t > 1) --t;
        }
        if (t != value) {
            console_.NewLine();
            console_.Write(" found ");
            WriteNumber(console_, t);
            console_.WriteLine(" hits");
        }
        console_.NewLine();
        anyShown_ = false;
        lineCount_ = 0;
        if (sendToFile_) {
            WriteToStats("");
            WriteToStats("Hits: " + std::to_string(t));
        }
        for (int i = 1; i <= tally_.Size; ++i) {
            if (CountOf(i) == t && !ShowLine(i)) break;
        }
        if (!anyShown_) console_.WriteLine(" specified hits not found");
    }

    // Shows line i on the console, or writes it to the statistics file as a small game: its heading,
    // then the first move number, its moves and the result mark. False when the user stops the
    // listing at the end of a page; lines sent to the file do not count towards the page.
    bool ShowLine(int i) {
        const ReportLine& line = lines_[static_cast<std::size_t>(i - 1)];
        anyShown_ = true;
        if (sendToFile_) {
            WriteToStats(line.Heading);
            WriteToStats("1." + line.Moves + " *");
        } else {
            console_.Write(" ");
            console_.WriteLine(line.Heading);
            console_.Write("     ");
            console_.WriteLine(line.Moves);
            lineCount_ += 2;
        }
        if (lineCount_ >= kPageLines) {
            console_.NewLine();
            console_.Write(" Press Enter for more (else type c) > ");
            console_.Flush();
            const std::string answer = console_.ReadLine(kPageAnswerChars);
            if (!answer.empty() && (answer[0] == 'Q' || answer[0] == 'q')) QuitProgram(console_);
            if (!answer.empty()) return false;
            lineCount_ = 0;
            ClearScreen(console_);
        }
        return true;
    }

    // Opens the statistics file at the first "F": an existing file is appended to, overwritten or left
    // alone (false) as the user answers. The new contents replace the file when the dialogue ends.
    bool OpenStatsFile() {
        bool append = false;
        if (FileExists(statsName_)) {
            switch (AskExistingFile(console_, statsName_)) {
                case 'A':
                    append = true;
                    break;
                case 'O':
                    break;
                default:
                    return false;
            }
        }
        CheckIO(console_, kStatsOpenPlace, statsFile_.Open(append));
        fileOpen_ = true;
        return true;
    }

    void WriteToStats(std::string_view text) {
        // Write errors are kept by the replacement and reported when it is completed.
        statsFile_.WriteLine(text);
    }

    void CloseStatsFile() {
        if (!fileOpen_) return;
        CheckIO(console_, kStatsOpenPlace, statsFile_.Commit());
        console_.NewLine();
        console_.Write(" output in ");
        console_.WriteLine(statsName_);
    }

    Console& console_;
    std::string statsName_;
    const TallyArray& tally_;
    std::vector<ReportLine> lines_;
    FileReplacement statsFile_;
    int least_ = 0;
    int most_ = 0;
    bool sendToFile_ = false;
    bool fileOpen_ = false;
    bool anyShown_ = false;
    int lineCount_ = 0;
};

}  // namespace

void RunPhaseFour(Console& console, uint8_t recordingReset, std::string_view statsOutputFile,
                  TallyHandle& hitTally, std::string_view indexFolder) {
    if (recordingReset == 1) {
        ResetRecording(console, indexFolder);
        return;
    }
    LoadTally(console, 0, hitTally, indexFolder);
    if (!hitTally) {
        console.NewLine();
        console.Write(" no statistics possible (");
        console.Write(kTallyFileName);
        console.WriteLine(" missing)");
        return;
    }
    std::vector<ReportLine> lines = LoadReportLines(console, hitTally->Size, indexFolder);
    HitReport(console, statsOutputFile, *hitTally, std::move(lines)).Run();
}

}  // namespace kelmarix
