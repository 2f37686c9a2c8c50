// GameClassifier.h
// One game of a batch run classified as Phase III classifies it (the same reader's game text form, the
// same replay, matcher and code assignment), and written back exactly as it was read except for the
// tag lines that the assignment adds or changes.
//
// Each game is classified on its own: its game text is built from its bytes as the game file reader
// builds it, replayed and matched; the assignment chooses its tag edits on that text, and they are
// made in the bytes as read, a value replaced in place, a new tag line with the line end of the line
// it follows. Games that cannot be replayed, match nothing, or start from a set-up position are
// written unchanged. No game depends on another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ErrorReporter.h"
#include "chess/Board.h"
#include "classify/CodeAssignment.h"
#include "classify/GameReplay.h"
#include "classify/LineIndex.h"
#include "classify/Matcher.h"
#include "classify/OpeningName.h"
#include "classify/PositionIndex.h"
#include "classify/ReviewState.h"
#include "pgn/GameFile.h"
#include "stream/PgnStream.h"
#include "stream/RawGameText.h"
#include "stream/Report.h"

namespace kelmarix {

inline constexpr std::string_view kDamagedIndexText = "an index line failed to replay: the index is damaged";

// How a game finds its line: ply for ply as Phase III matches (the index's lines), or by the
// positions it reaches whatever the move order (a PositionIndex).
enum class MatchRule { Ply, Position };

struct BatchSettings {
    // The output letters: X assign when absent, Y always, neither: a report without changes; D the
    // opening tag too; I line codes ignored. The default is Phase III's Standard preset.
    AssignOptions Options{true, false, true, false};
    std::string CodeTag = "ECO";
    std::string OpeningTag = "Opening";
    MatchRule Match = MatchRule::Ply;
    const PositionIndex* Positions = nullptr;  // the index of the position rule
    int MaxPlies = kDefaultPositionPlies;      // plies of a game looked up by the position rule
    // With X: a game that keeps a code differing from the new one on its first three characters keeps
    // its opening tag too, so that it never carries the name of another code.
    bool ConsistentNames = false;
    // The name split into the opening tag, VariationTag and SubVariationTag (SplitOpeningName).
    bool VariationTags = false;
    std::string VariationTag = "Variation";
    std::string SubVariationTag = "SubVariation";
    // The tags that statistics read (Result, WhiteElo, BlackElo, Date) are kept in the outcome.
    bool CollectFacts = false;
    // The outcome carries the matched line's moves (LineMoves), which the report shows.
    bool LineMoves = true;
    // The outcome carries the players, the matched line's name and the code and opening as written
    // (White, Black, Opening, FinalCode, FinalOpening), which the report, the routes and the callers
    // of the library read; a run that writes games and a summary only goes without them.
    bool Descriptions = true;
    ReportFormat Report = ReportFormat::Tsv;
};

// Classifies pieces one at a time; one per thread, sharing the index read-only.
class GameClassifier {
  public:
    // A game of inPlaceBytes or more whose piece may be taken has its game text built in the place of
    // its bytes, which are given back before they are written.
    GameClassifier(const LineIndex& index, const BatchSettings& settings, int plyLimit = kMatchPlies,
                   std::size_t inPlaceBytes = kTakeBufferBytes);

    // Classifies the game of the piece (a piece that starts a game) and appends its bytes, changed or
    // not, to out. An internal fault ends the game's classification where it is found: Fault() then
    // says why, and the run that classified it ends with that error.
    GameOutcome Classify(const RawPiece& piece, std::uint64_t gameNumber, std::string& out);
    // The same for a piece whose bytes may be taken: a long game (kTakeBufferBytes or more) that goes
    // into an empty out becomes out itself, its edits made in place, so that it is never copied.
    GameOutcome Classify(RawPiece&& piece, std::uint64_t gameNumber, std::string& out);
    // Index lines that failed to replay while matching, so far.
    std::uint64_t LineErrors() const { return lineErrors_; }
    // The message of the internal error that ended the last game's classification ("Terminating
    // Error: " and the fault's message); empty when there was none.
    const std::string& Fault() const { return fault_; }

  private:
    // Keeps the fault's line in Fault().
    void KeepFault(const kelmarix::Fault& fault);
    GameOutcome Run(const RawPiece& piece, std::uint64_t gameNumber, std::string& out);
    void ClassifyGame(const RawPiece& piece, GameOutcome& outcome, std::string& out);
    // Frees the buffers of the game at hand that only a long game needs.
    void ReleaseLongBuffers();
    // When the game text was built in the place of the piece's bytes: gives them back, so that the
    // bytes are the piece's again and the text is gone.
    void GiveBytesBack();
    // Whether the game's bytes are taken into out rather than copied there.
    bool Takes(const std::string& out) const;
    // Appends the game's bytes as read to out, or gives them to it (Takes).
    void Write(std::string_view raw, std::string& out);
    // line: the matched index line, whose codes are read once for the run; 0 for a line of the
    // position rule.
    void Assign(std::string_view raw, int line, std::string_view lineText, GameOutcome& outcome,
                std::string& out);
    void AddVariationEdits(const OpeningNameParts& parts);
    // The tags that the outcome reports (the facts' tags with CollectFacts), from slot first on, read
    // from the text head + tail into values in one pass.
    static constexpr std::size_t kTags = 9;
    // With places, the places of the tags' prefixes as well (those of slots first on).
    void ReadTags(std::string_view head, std::string_view tail, std::size_t first,
                  std::array<std::string, kTags>& values, std::array<std::size_t, kTags>* places = nullptr);
    // The position rule from the game's start; false when the game was passed on (outcome set).
    bool MatchByPositions(std::string_view raw, GameOutcome& outcome, std::string& out,
                          std::string& lineText);

    const LineIndex& index_;
    const BatchSettings settings_;
    ErrorReporter reporter_;
    Board board_;
    Matcher matcher_;
    std::unique_ptr<GameReplay> replay_;
    MatchResult result_;
    AssignState assign_;
    ReviewState review_;
    GameCodes codes_;

    // The game at hand.
    RawPiece* taken_ = nullptr;  // the piece whose bytes may be taken, while it is classified
    const std::size_t inPlaceBytes_;
    GameEntry game_;
    // The game text is in the piece's bytes (game_.GameText holds them), with the notes that give
    // them back; the text up to where the edits reach is kept in textHead_ when they are given back.
    bool textInBytes_ = false;
    BytesNotes bytesNotes_;
    std::string textHead_;
    std::vector<RawLine> lines_;  // of the game text, as far as the edits reach
    std::size_t movesStart_ = 0;
    bool unnumbered_ = false;  // the moves begin with a move, not the number of move 1
    std::size_t movesLength_ = 0;
    int terminatorLength_ = 0;
    TagEdits edits_;
    // The game text as edited up to its last edit; the rest is the game text's own.
    std::string assignedHead_;
    // The tags of the game text as written, when one was built: tags_, or assignedTags_ where edited.
    const std::array<std::string, kTags>* finalTags_ = nullptr;
    std::vector<std::string> tokens_;
    std::string codePrefix_;
    std::string openingPrefix_;
    std::array<std::string, kTags> tags_;          // read from the game text
    std::array<std::size_t, kTags> tagPlaces_{};   // the places of their prefixes in it
    std::array<std::string, kTags> assignedTags_;  // read from the edited text
    // The new code and opening of each index line (element k - 1 for line k), read when it is first
    // matched, kept one after the other in newCodeText_: a few bytes a line where a pair of strings
    // for every line of the index would cost every thread hundreds of kilobytes.
    struct NewCodesAt {
        std::uint32_t at = 0;    // of the code in newCodeText_; the opening follows it
        std::uint16_t code = 0;  // its size; an opening has at most kMaxText characters
        std::uint16_t opening = 0;
        bool read = false;
    };
    std::vector<NewCodesAt> newCodesAt_;
    std::string newCodeText_;
    std::string fault_;
    std::uint64_t lineErrors_ = 0;
};

}  // namespace kelmarix
