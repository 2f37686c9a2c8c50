// Classifier.cpp
// One game, or the games of a text, through the batch classifier: the text is cut into games as a
// file is, so that a game gets the same result here as in kelmarix-classify.
#include "kelmarix/classifier.h"

#include "api/IndexData.h"
#include "api/Results.h"
#include "pgn/GameFile.h"
#include "stream/Lookup.h"
#include "stream/PgnStream.h"

namespace kelmarix {

namespace detail {

class ClassifierState {
  public:
    ClassifierState(const Index& index, const Options& options)
        : index_(index),
          options_(options),
          settings_(SettingsOf(options, detail::DataOf(index))),
          classifier_(detail::DataOf(index_).index, settings_) {}

    // Classifies the games of the text; with one, a text of more than one game is refused.
    std::vector<Result> ClassifyText(std::string_view pgn, bool one) {
        std::vector<Result> results;
        InputStream input;
        input.OpenBytes(pgn, "text");
        GameSplitter splitter(input);
        RawPiece piece;
        std::string error;
        std::uint64_t game = 0;
        while (splitter.Next(piece, error)) {
            if (!StartsGame(piece.kind)) continue;
            if (one && game == 1) throw Error("the text holds more than one game");
            std::string out;
            GameOutcome outcome = classifier_.Classify(piece, ++game, out);
            if (!classifier_.Fault().empty()) throw Error(classifier_.Fault());
            results.push_back(ResultOf(std::move(outcome), out, true, options_, detail::DataOf(index_)));
        }
        if (!error.empty()) throw Error(error);
        if (one && results.empty()) throw Error("the text holds no game");
        return results;
    }

  private:
    Index index_;  // kept alive while the classifier refers to it
    Options options_;
    BatchSettings settings_;
    GameClassifier classifier_;
};

}  // namespace detail

Classifier::Classifier(const Index& index, const Options& options)
    : state_(std::make_unique<detail::ClassifierState>(index, options)) {}
Classifier::~Classifier() = default;
Classifier::Classifier(Classifier&&) noexcept = default;
Classifier& Classifier::operator=(Classifier&&) noexcept = default;

Result Classifier::Classify(std::string_view pgn) {
    return std::move(state_->ClassifyText(pgn, true).front());
}

std::vector<Result> Classifier::ClassifyAll(std::string_view pgn) {
    return state_->ClassifyText(pgn, false);
}

namespace {

// A result of the look-up of the command by position, with the index line of its entry.
Result ResultOfLookup(const LookupResult& found, const detail::IndexData& index) {
    Result result;
    result.entry = found.entry;
    result.lineNumber = index.IndexLineOfEntry(found.entry);
    result.status = found.found ? Status::Matched : Status::NoMatch;
    result.statusText = found.found ? "matched" : "no match";
    result.code = found.code;
    result.name = found.name;
    result.ply = found.ply;
    result.line = found.moves;
    return result;
}

}  // namespace

Result Lookup(const Index& index, std::string_view moves) {
    return Lookup(index, moves, Options{});
}

Result Lookup(const Index& index, std::string_view moves, const Options& options) {
    detail::SettingsOf(options, detail::DataOf(index));  // refuses the options that a classifier refuses
    if (options.match == Matching::Position) {
        const LookupResult found = LookUpByPosition(detail::DataOf(index).Positions(), moves,
                                                    options.maxPlies, options.ignoreLineCodes);
        if (!found.error.empty()) {
            Result result;
            result.status = Status::ReplayError;
            result.statusText = found.error;
            return result;
        }
        return ResultOfLookup(found, detail::DataOf(index));
    }
    std::string game = "[Event \"?\"]\n\n";
    game.append(moves);
    int terminatorLength = 0;
    if (!IsTerminatorLine(moves, terminatorLength)) game.append(" *");
    game.append("\n");
    Options byPly;
    byPly.assign = AssignMode::None;
    byPly.ignoreLineCodes = options.ignoreLineCodes;
    Result result = Classifier(index, byPly).Classify(game);
    result.text.clear();
    return result;
}

Result LookupFen(const Index& index, std::string_view fen, const Options& options) {
    const LookupResult found = LookUpFen(detail::DataOf(index).Positions(), fen, options.ignoreLineCodes);
    if (!found.error.empty()) throw Error(found.error);
    return ResultOfLookup(found, detail::DataOf(index));
}

}  // namespace kelmarix
