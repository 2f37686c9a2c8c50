// Review.cpp
#include "phasethree/Review.h"

#include <algorithm>
#include <limits>

#include "base/MiscUnit.h"
#include "console/Prompts.h"
#include "console/Termination.h"
#include "phasethree/Conflicts.h"
#include "phasethree/GameDisplay.h"

namespace kelmarix {
namespace {

std::string Number(int n) {
    return std::to_string(n);
}

// The content of a zero-terminated game text.
std::string_view Content(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// Only the sign of the count matters once it is below one, so it stops at the lowest value rather
// than wrapping round to a positive count.
void CountDown(int16_t& skipCount) {
    if (skipCount > std::numeric_limits<int16_t>::min()) --skipCount;
}

bool OutputOn(OptionSet options) {
    return options.Has('X') || options.Has('Y');
}

// Every further game passes without display: the count outlasts the games left.
void SkipAllGames(PhaseThreeState& state) {
    state.Review.SkipCount = static_cast<int16_t>(state.Games.GameCount + 1);
}

// 7.-10. The game number, the game, the matched line with its ply, and the codes; the prompt follows.
void ShowGame(Console& console, PhaseThreeState& state, const GameEntry& game, std::string_view lineText,
              int ply) {
    const OptionSet options = state.RunOptions;
    PhaseThreeWork& work = state.Work;
    console.NewLine();
    console.Write(" #" + Number(work.GameNumber) + " " + RepeatChar('-', kSeparatorChars));
    console.NewLine();
    if (options.Has('G') && !ShowGameHeader(console, state.Display, game)) {
        console.Write(Content(game.GameText));
        console.NewLine();
    }
    if (options.Has('L')) {
        console.NewLine();
        console.Write(FormatLineMoves(lineText));
        console.NewLine();
        console.NewLine();
        console.Write(" Ply depth: " + Number(ply) + " (" + PlyLabel(ply) + ")");
        console.NewLine();
    }
    GameCodes& codes = work.Codes;
    const int width = static_cast<int>(std::max(codes.OldCode.size(), codes.NewCode.size()));
    SetLengthFill(codes.OldCode, width);
    SetLengthFill(codes.NewCode, width);
    console.NewLine();
    console.Write(" old: " + codes.OldCode + " " + codes.OldOpening);
    console.NewLine();
    console.Write(" new: " + codes.NewCode + " " + codes.NewOpening);
    console.NewLine();
    console.NewLine();
}

std::string AskSkipMenu(Console& console) {
    console.Write(" s - skip menu > ");
    console.Flush();
    return console.ReadLine(kSkipAnswerChars);
}

void Toggle(Console& console, OptionSet& options, char letter, std::string_view offMessage,
            std::string_view onMessage) {
    if (options.Has(letter)) {
        options.Remove(letter);
        if (!offMessage.empty()) console.WriteLine(offMessage);
    } else {
        options.Add(letter);
        if (!onMessage.empty()) console.WriteLine(onMessage);
    }
}

void SkipRestOfGames(Console& console, PhaseThreeState& state) {
    const OptionSet options = state.RunOptions;
    if (OutputOn(options)) {
        SkipAllGames(state);
        console.WriteLine(options.Has('X') ? " option in effect: assign when absent"
                                           : " option in effect: assign all");
        return;
    }
    console.NewLine();
    console.Write(" Set review off without (skip) output (X or Y)? y/n > ");
    console.Flush();
    if (!AskYesNo(console)) return;
    SkipAllGames(state);
    console.WriteLine(" nothing happening...");
}

// X and Y are mutually exclusive; switching assignment on brings E unless E or D is set, and
// switching it off clears both.
void SwitchOutput(Console& console, OptionSet& options, char letter) {
    if (options.Has(letter)) {
        options.Remove(letter);
        options.Remove('D');
        options.Remove('E');
        console.WriteLine(" assign off - no output");
        return;
    }
    options.Add(letter);
    options.Remove(letter == 'X' ? 'Y' : 'X');
    if (!options.Has('E') && !options.Has('D')) options.Add('E');
    console.WriteLine(letter == 'X' ? " output option: \"assign when absent\" on"
                                    : " output option: \"assign always\" on");
}

// E and D are mutually exclusive and mean something only with X or Y: either key switches to the
// other letter when its own is set, and to its own when it is not.
void SwitchDescriptions(Console& console, OptionSet& options, char letter) {
    const bool set = options.Has(letter);
    if (!OutputOn(options)) {
        if (set) {
            console.WriteLine("**programmer error");
            return;
        }
        Beep(console);
        console.NewLine();
        console.Write(" must select \"assign\" option X or Y first");
        console.NewLine();
        PressEnterToContinue(console);
        return;
    }
    const char other = letter == 'E' ? 'D' : 'E';
    const char now = set ? other : letter;
    options.Remove(now == 'E' ? 'D' : 'E');
    options.Add(now);
    console.WriteLine(now == 'D' ? " output Code and Opening description" : " output ECO/Code only");
}

// 15. Acts on the first character of the answer; false when the key table does not list it.
bool ActOnKey(Console& console, PhaseThreeState& state, char key) {
    OptionSet& options = state.RunOptions;
    switch (key) {
        case 'A':
            SkipRestOfGames(console, state);
            return true;
        case 'L':
        case 'G':
            Toggle(console, options, key, {}, {});
            return true;
        case 'C':
            Toggle(console, options, 'C', " conflict only off", " conflict only on");
            return true;
        case 'O':
            Toggle(console, options, 'O', " old codes shown when missing", " old codes ignored when missing");
            return true;
        case 'N':
            Toggle(console, options, 'N', " diagnostics off",
                   " diagnostics will show once option \"a\" entered");
            return true;
        case 'X':
        case 'Y':
            SwitchOutput(console, options, key);
            return true;
        case 'E':
        case 'D':
            SwitchDescriptions(console, options, key);
            return true;
        case 'I':
            Toggle(console, options, 'I', " line codes being assigned", " line codes dropped");
            return true;
        case 'U':  // a code to skip forward to, already taken
            return true;
        case 'Q':
            QuitProgram(console);
        default:
            return false;
    }
}

}  // namespace

std::string PlyLabel(int ply) {
    return Number((ply + 1) / 2) + (ply % 2 == 1 ? "." : "...");
}

bool CodesDiffer(const GameCodes& codes, bool ignoreLineCodes) {
    if (!ignoreLineCodes) return codes.OldCode != codes.NewCode;
    return std::string_view(codes.OldCode).substr(0, kCompareCodeChars) !=
           std::string_view(codes.NewCode).substr(0, kCompareCodeChars);
}

bool ShouldShowGame(OptionSet options, const GameCodes& codes, bool differ, bool menu) {
    bool show = !options.Has('C') || differ;
    if (show && options.Has('O') && codes.OldCode.empty()) show = false;
    if (show && menu) show = false;
    return show;
}

int16_t SkipCountOf(std::string_view digits) {
    const auto value = static_cast<uint32_t>(ToIntOrZero(digits));
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
}

bool ParseSeekCode(std::string& answer, int gameCount, ReviewState& review) {
    if (answer.size() < kMinSeekAnswer || answer.size() > kMaxSeekAnswer) return false;
    if (answer[0] < 'A' || answer[0] > 'E' || !IsDigit(answer[1]) || !IsDigit(answer[2])) return false;
    review.SkipCount = static_cast<int16_t>(gameCount + 1);
    review.SeekCode = answer.substr(0, kMaxSeekCode);
    answer = "U";
    return true;
}

void ShowSkipHelp(Console& console, OptionSet options) {
    const auto state = [&](char letter, std::string_view on, std::string_view off) {
        console.WriteLine(options.Has(letter) ? on : off);
    };
    console.NewLine();
    console.WriteLine(" Skip options...");
    console.NewLine();
    console.WriteLine("      s - skip menu");
    console.WriteLine("      a - all (last action on all)");
    console.WriteLine("      q - quit");
    console.NewLine();
    console.WriteLine("  Toggles");
    console.WriteLine("    Review");
    state('L', "      l - line shown [on]", "      l - line not shown [off]");
    state('G', "      g - game shown [on]", "      g - game not shown [off]");
    state('C', "      c - conflicts are shown only [on]",
          "      c - reviewing whether conflicting or non-conflicting [off]");
    state('O', "      o - old codes being ignored when absent [on]",
          "      o - reviewing whether old code present or absent [off]");
    state('N', "      n - diagnostic run [on]", "      n - normal run (non-diagnostic) [off]");
    console.WriteLine("    Output (code & description)");
    if (options.Has('X')) {
        console.WriteLine("      y/x-existing ECO codes are being preserved");
    } else if (options.Has('Y')) {
        console.WriteLine("      x/y-existing ECO codes are being overwritten");
    } else {
        console.WriteLine("      x/y-no game changes (review or diagnostic)");
    }
    if (OutputOn(options)) {
        state('D', "      e/d-Opening name descriptions are being assigned",
              "      d/e-ECO only (no opening descriptions)");
        state('I', "      i - ignoring line codes [on]",
              "      i - line codes are being assigned and compared [off]");
    }
    console.NewLine();
    console.WriteLine("   <number> skip specified number of games using last action");
    console.NewLine();
    console.WriteLine("   Enter (repeat last action)");
}

void ReviewGame(Console& console, const PhaseThreeSettings& settings, PhaseThreeState& state, int ply,
                bool menu) {
    ReviewState& review = state.Review;
    PhaseThreeWork& work = state.Work;
    GameCodes& codes = work.Codes;
    const GameEntry& game = state.Games.Games[static_cast<std::size_t>(work.GameNumber - 1)];
    const std::string& lineText = work.Index.LineText(work.CurrentLine);
    for (;;) {
        // 1.-3. The count, the codes as the options now read them, and whether they differ.
        CountDown(review.SkipCount);
        const OptionSet options = state.RunOptions;
        const AssignOptions assign = AssignOptionsOf(options);
        GetOldCodes(game.GameText, settings.CodeTag, settings.OpeningTag, assign, state.Assign, review,
                    codes);
        GetNewCodes(lineText, assign.I, codes);
        const bool differ = CodesDiffer(codes, options.Has('I'));

        // 4. Skipping: only the conflicts of an ECO tag are counted, in a diagnostic run ignoring line codes.
        if (review.SkipCount > 0) {
            if (differ && options.Has('N') && options.Has('I') && settings.CodeTag.starts_with('E')) {
                CountConflict(state.Conflicts, codes.OldCode, codes.NewCode);
            }
            return;
        }

        // 5. The first game after a skip reports what the skip collected.
        if (state.Conflicts) ShowConflicts(console, state.Conflicts);

        // 6.-10. The game and the prompt, or the prompt alone after the help.
        std::string answer;
        if (ShouldShowGame(options, codes, differ, menu)) {
            ShowGame(console, state, game, lineText, ply);
            answer = AskSkipMenu(console);
        } else if (menu) {
            console.NewLine();
            answer = AskSkipMenu(console);
        }

        // 11.-14. Enter goes on; digits set the count; a code typed arrives as "U".
        if (answer.empty()) return;
        CleanUpper(answer);
        if (AllDigits(answer)) {
            review.SkipCount = SkipCountOf(answer);
            return;
        }
        if (answer.size() > 1) ParseSeekCode(answer, state.Games.GameCount, review);

        // 15. A key of the table, then the same game again; any other key, the help and the prompt.
        menu = !ActOnKey(console, state, answer.empty() ? '\0' : answer[0]);
        if (menu) ShowSkipHelp(console, state.RunOptions);
    }
}

}  // namespace kelmarix
