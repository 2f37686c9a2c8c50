// pgn_stream_fuzz.cpp
// The input reader of kelmarix-classify: the input is a PGN file (plain, or gzip or zstd when its
// first bytes say so), cut into pieces by the streaming reader with a small game limit, so that long
// games come in parts. Each piece that starts a game is classified against a fixed index: with no
// output letter, when its bytes must come out exactly as read, and with Y and D, when its tag lines
// are assigned; with Y and D again with its game text built in the place of its bytes, as a long
// game's is, when they must come out as from a copy of the text. The pieces of a plain input must
// add up to the input, and a zstd input cut with its frames decoded apart must give the pieces and the
// error of the single decoder.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "stream/BatchRunner.h"
#include "stream/IndexSource.h"
#include "stream/PgnStream.h"

namespace kelmarix::fuzz {
namespace {

constexpr std::size_t kMaxGameBytes = 2048;

// A few lines of the main openings, so that most games match one of them at some ply.
const LineIndex& FixedIndex() {
    static const LineIndex index = [] {
        constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kLines = {{
            {"C20 King's Pawn Game", "1.e4 e5 1/2"},
            {"C65 Ruy Lopez: Berlin", "1.e4 e5 2.Nf3 Nc6 3.Bb5 Nf6 1/2"},
            {"C50 Italian Game", "1.e4 e5 2.Nf3 Nc6 3.Bc4 1/2"},
            {"B12 Caro-Kann: Advance", "1.e4 c6 2.d4 d5 3.e5 1/2"},
            {"B20 Sicilian", "1.e4 c5 1/2"},
            {"C00 French", "1.e4 e6 1/2"},
            {"D06 Queen's Gambit", "1.d4 d5 2.c4 1/2"},
            {"A45 Indian", "1.d4 Nf6 1/2"},
            {"A10 English", "1.c4 1/2"},
        }};
        MasterWorkRec work;
        for (const auto& [head, moves] : kLines)
            work.Entries.push_back({std::string(head), std::string(moves)});
        work.EntryCount = static_cast<int16_t>(work.Entries.size());
        LineIndex built;
        BuildLineIndex(work, built);
        return built;
    }();
    return index;
}

BatchSettings SettingsOf(bool assign) {
    BatchSettings settings;
    settings.Options = AssignOptions{false, assign, assign, false};
    return settings;
}

// Classifies the piece. An internal check that the classification reached is a fault of the target;
// any other fault (a game the classifier gives up on) is a normal outcome. False after a fault.
template <class Piece>
bool Classify(GameClassifier& classifier, Piece&& piece, std::uint64_t number, std::string& out) {
    classifier.Classify(std::forward<Piece>(piece), number, out);
    const std::string& line = classifier.Fault();
    if (line.empty()) return true;
    constexpr std::string_view kTerminating = "Terminating Error: ";
    if (line.starts_with(kTerminating) &&
        IsInternalCheck(std::string_view(line).substr(kTerminating.size()))) {
        std::fprintf(stderr, "internal check reached: %s\n", line.c_str());
        std::abort();
    }
    return false;
}

// The pieces of the single splitter, as kind and bytes.
std::vector<std::pair<PieceKind, std::string>>& Cut() {
    static std::vector<std::pair<PieceKind, std::string>> pieces;
    return pieces;
}

// The file cut from its game ends found in chunks (of a size that the input's length chooses) must give
// the pieces of the single splitter, the rest after a piece over the limit cut by a splitter.
void CheckChunkedCut(std::string_view name, std::size_t size) {
    SeekableInput input;
    if (!input.Open(name, -1)) std::abort();
    const std::size_t chunk = 1 + size % 97;
    std::vector<std::uint64_t> ends;
    std::string buffer;
    std::string error;
    for (std::uint64_t from = 0; from < input.Size(); from += chunk) {
        if (!input.FindGameEnds(from, from + chunk, buffer, ends, error)) std::abort();
    }
    std::vector<std::pair<PieceKind, std::string>> pieces;
    const auto take = [&](const PieceRange& range) {
        std::string bytes(static_cast<std::size_t>(range.end - range.begin), '\0');
        if (!input.ReadAt(range.begin, bytes.size(), bytes.data(), error)) std::abort();
        pieces.emplace_back(range.kind, std::move(bytes));
    };
    PieceCutter cutter(input, kMaxGameBytes);
    PieceRange range;
    bool whole = true;
    for (const std::uint64_t end : ends) {
        if (!cutter.Add(end, range)) {
            whole = false;
            break;
        }
        take(range);
    }
    bool found = false;
    if (whole && cutter.Finish(range, found, error)) {
        if (found) take(range);
    } else {
        if (!error.empty()) std::abort();
        StreamedRest rest;
        if (!StreamFrom(input, cutter.Next(), kMaxGameBytes, rest, error)) std::abort();
        RawPiece piece;
        while (rest.splitter->Next(piece, error)) pieces.emplace_back(piece.kind, piece.bytes);
    }
    if (pieces != Cut()) std::abort();
}

// Decodes each zstd frame handed on when it is waited for.
class InlineFrames : public FrameQueue {
  public:
    void Submit(std::shared_ptr<FrameTask> task) override { held_.push_back(std::move(task)); }
    bool Wait(FrameTask& task) override {
        decoder_.Decode(task);
        task.done = true;
        return true;
    }

  private:
    FrameDecoder decoder_;
    std::vector<std::shared_ptr<FrameTask>> held_;
};

// The pieces of the input (with the splitter's own limit) and the error, its zstd frames decoded by
// the single decoder or by a frame queue.
std::vector<std::pair<PieceKind, std::string>> CutWhole(std::string_view name, bool byFrames,
                                                        std::string& error) {
    InlineFrames queue;
    InputStream stream;
    if (byFrames) stream.UseFrames(&queue, 2);
    std::vector<std::pair<PieceKind, std::string>> pieces;
    if (!stream.Open(name, error)) std::abort();
    GameSplitter splitter(stream);
    RawPiece piece;
    while (splitter.Next(piece, error)) pieces.emplace_back(piece.kind, piece.bytes);
    return pieces;
}

// Zstd frames decoded apart give the pieces and the error of the single decoder.
void CheckFramesApart(std::string_view name) {
    std::string error;
    std::string framesError;
    if (CutWhole(name, false, error) != CutWhole(name, true, framesError) || error != framesError) {
        std::abort();
    }
}

}  // namespace
}  // namespace kelmarix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kelmarix;
    fuzz::EnterWorkFolder();
    const std::string_view input = fuzz::AsText(data, size);
    constexpr std::string_view kName = "games.pgn";
    fuzz::WriteInputFile(kName, input);

    const LineIndex& index = fuzz::FixedIndex();
    const BatchSettings unchanged = fuzz::SettingsOf(false);
    const BatchSettings assigned = fuzz::SettingsOf(true);
    GameClassifier reader(index, unchanged);
    GameClassifier assigner(index, assigned);
    // Every game's text built in the place of its bytes, as a long game's is: the same bytes out, into
    // an empty output that takes the bytes or after others.
    GameClassifier inPlaceTaking(index, assigned, kMatchPlies, 0);
    GameClassifier inPlaceAfter(index, assigned, kMatchPlies, 0);

    InputStream stream;
    std::string error;
    if (!stream.Open(kName, error)) std::abort();
    GameSplitter splitter(stream, fuzz::kMaxGameBytes);
    RawPiece piece;
    std::string pieces;
    std::uint64_t games = 0;
    bool classifying = true;
    fuzz::Cut().clear();
    while (splitter.Next(piece, error)) {
        fuzz::Cut().push_back({piece.kind, piece.bytes});
        pieces += piece.bytes;
        if (!classifying || !StartsGame(piece.kind)) continue;
        ++games;
        std::string out;
        classifying = fuzz::Classify(reader, piece, games, out);
        if (classifying && out != piece.bytes) std::abort();  // no output letter: the bytes as read
        out.clear();
        if (classifying) classifying = fuzz::Classify(assigner, piece, games, out);
        if (classifying) {
            for (const std::string before : {"", "x"}) {
                RawPiece taken = piece;
                std::string fromBytes = before;
                GameClassifier& inPlace = before.empty() ? inPlaceTaking : inPlaceAfter;
                const bool ended = !fuzz::Classify(inPlace, std::move(taken), games, fromBytes);
                if (ended || fromBytes != before + out) std::abort();
                if (!before.empty() && taken.bytes != piece.bytes) std::abort();  // given back
            }
        }
    }
    if (stream.GetCompression() == Compression::None && error.empty() && pieces != input) std::abort();
    if (stream.GetCompression() == Compression::None && error.empty()) fuzz::CheckChunkedCut(kName, size);
    if (stream.GetCompression() == Compression::Zstd) fuzz::CheckFramesApart(kName);
    return 0;
}
