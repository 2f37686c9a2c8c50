// KelmarixModule.cpp
// The Python module kelmarix over the library's API. Every classification runs without the
// interpreter lock, so that Python threads classify side by side; classify_file reads, classifies
// and orders the games on threads of its own and hands the results to the iterating thread, and to
// an output object's write(str), which is called with the interpreter lock taken for the call alone.
// Faults raise kelmarix.Error with the message of kelmarix-classify.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "kelmarix/kelmarix.h"

namespace py = pybind11;

namespace kelmarix {
namespace {

constexpr std::size_t kResultsAhead = 4096;  // results of classify_file made but not yet taken

const char* StatusName(Status status) {
    switch (status) {
        case Status::Matched:
            return "matched";
        case Status::NoCode:
            return "no_code";
        case Status::BadHeaders:
            return "bad_headers";
        case Status::NoMatch:
            return "no_match";
        case Status::SetUpPosition:
            return "set_up_position";
        case Status::ReplayError:
            return "replay_error";
        case Status::NoMoveOne:
            return "no_move_one";
        case Status::NotTerminated:
            return "not_terminated";
        case Status::TooLong:
            return "too_long";
        case Status::Variant:
            return "variant";
    }
    return "";
}

const char* ChangeName(Change change) {
    switch (change) {
        case Change::None:
            return "none";
        case Change::Kept:
            return "kept";
        case Change::Changed:
            return "changed";
        case Change::Added:
            return "added";
    }
    return "";
}

Options MakeOptions(const std::string& assign, bool opening, bool ignoreLineCodes, const std::string& codeTag,
                    const std::string& openingTag, const std::string& match, int maxPlies, bool variationTags,
                    const std::string& variationTag, const std::string& subVariationTag) {
    Options options;
    if (match == "ply") {
        options.match = Matching::Ply;
    } else if (match == "position") {
        options.match = Matching::Position;
    } else {
        throw Error("match takes ply or position, not " + match);
    }
    options.maxPlies = maxPlies;
    options.variationTags = variationTags;
    options.variationTag = variationTag;
    options.subVariationTag = subVariationTag;
    if (assign == "missing") {
        options.assign = AssignMode::Missing;
    } else if (assign == "fill") {
        options.assign = AssignMode::Fill;
    } else if (assign == "always") {
        options.assign = AssignMode::Always;
    } else if (assign == "none") {
        options.assign = AssignMode::None;
    } else {
        throw Error("assign takes missing, fill, always or none, not " + assign);
    }
    options.opening = opening;
    options.ignoreLineCodes = ignoreLineCodes;
    options.codeTag = codeTag;
    options.openingTag = openingTag;
    return options;
}

// An index with a classifier of the default options for Index.classify; a call that finds it busy
// (another Python thread classifying) makes a classifier of its own.
struct PyIndex {
    explicit PyIndex(Index made) : index(std::move(made)) {}

    Result Classify(const std::string& pgn, const Options& options, bool defaults) {
        if (defaults) {
            std::unique_lock lock(mutex, std::try_to_lock);
            if (lock.owns_lock()) {
                if (!cached) cached.emplace(index, Options{});
                return cached->Classify(pgn);
            }
        }
        return Classifier(index, options).Classify(pgn);
    }

    Index index;
    std::mutex mutex;
    std::optional<Classifier> cached;
};

// An output sink over a Python object with a write(str) method. Write is called from the run's own
// thread, which holds the interpreter lock only for the call; the bytes go as a str, decoded as
// UTF-8 with bytes that are not UTF-8 kept as surrogates (text.encode("utf-8", "surrogateescape")
// gives them back).
class PySink : public OutputSink {
  public:
    explicit PySink(py::object target) : target_(std::move(target)) {}
    ~PySink() override {
        py::gil_scoped_acquire acquire;
        target_ = py::object();
    }
    void Write(std::string_view bytes) override {
        py::gil_scoped_acquire acquire;
        py::object text = py::reinterpret_steal<py::object>(
            PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape"));
        if (!text) throw py::error_already_set();
        target_.attr("write")(text);
    }

  private:
    py::object target_;
};

// The run of classify_file: ClassifyFile on a thread of its own, its results queued for the iterator.
class FileRun {
  public:
    FileRun(const Index& index, std::string fileName, StreamOptions options, py::object sink)
        : index_(index), fileName_(std::move(fileName)), options_(std::move(options)) {
        if (!sink.is_none()) {
            sink_ = std::make_unique<PySink>(std::move(sink));
            options_.output = sink_.get();
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~FileRun() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        py::gil_scoped_release release;
        if (thread_.joinable()) thread_.join();
    }

    // The next result, taken from those already handed over without waiting; nothing when there are
    // none.
    std::optional<Result> Taken() {
        if (taken_.empty()) return std::nullopt;
        Result result = std::move(taken_.front());
        taken_.pop_front();
        return result;
    }

    // Waits for the next results and takes all that are there at once; false at the end (a fault of
    // the run is thrown then).
    bool Take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty() || done_; });
        if (!queue_.empty()) {
            taken_.swap(queue_);
            changed_.notify_all();
            return true;
        }
        if (fault_) std::rethrow_exception(std::exchange(fault_, nullptr));
        return false;
    }

    std::optional<Summary> GetSummary() {
        std::lock_guard lock(mutex_);
        return summary_;
    }

  private:
    void Run() {
        try {
            const Summary summary = ClassifyFile(index_, fileName_, options_, [this](Result&& result) {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || queue_.size() < kResultsAhead; });
                if (stop_) return false;
                queue_.push_back(std::move(result));
                changed_.notify_all();
                return true;
            });
            std::lock_guard lock(mutex_);
            summary_ = summary;
        } catch (...) {
            std::lock_guard lock(mutex_);
            fault_ = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }

    Index index_;
    std::string fileName_;
    StreamOptions options_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Result> queue_;
    std::deque<Result> taken_;  // the iterating thread's, without the lock
    bool stop_ = false;
    bool done_ = false;
    std::exception_ptr fault_;
    std::optional<Summary> summary_;
    std::unique_ptr<PySink> sink_;
    std::thread thread_;
};

#define KELMARIX_OPTION_ARGS                                                                              \
    py::arg("assign") = "missing", py::arg("opening") = true, py::arg("ignore_line_codes") = false,       \
    py::arg("code_tag") = "ECO", py::arg("opening_tag") = "Opening", py::arg("match") = "ply",            \
    py::arg("max_plies") = 40, py::arg("variation_tags") = false, py::arg("variation_tag") = "Variation", \
    py::arg("sub_variation_tag") = "SubVariation"

#define KELMARIX_INDEX_ARGS py::arg("extended_codes") = false, py::arg("hash") = false

IndexOptions IndexOptionsOf(bool extendedCodes, bool hash) {
    IndexOptions options;
    options.extendedCodes = extendedCodes;
    options.hash = hash;
    return options;
}

// True when the options are the defaults, so that Index.classify may use the index's own classifier.
bool Defaults(const Options& options) {
    const Options defaults;
    return options.assign == defaults.assign && options.opening == defaults.opening &&
           options.ignoreLineCodes == defaults.ignoreLineCodes && options.codeTag == defaults.codeTag &&
           options.openingTag == defaults.openingTag && options.match == defaults.match &&
           options.maxPlies == defaults.maxPlies && options.variationTags == defaults.variationTags &&
           options.variationTag == defaults.variationTag &&
           options.subVariationTag == defaults.subVariationTag;
}

py::dict SummaryDict(const Summary& s) {
    py::dict d;
    d["games"] = s.games;
    d["classified"] = s.classified;
    d["no_match"] = s.noMatch;
    d["set_up_position"] = s.setUpPosition;
    d["variants"] = s.variants;
    d["errors"] = s.errors;
    d["kept"] = s.kept;
    d["changed"] = s.changed;
    d["added"] = s.added;
    return d;
}

}  // namespace
}  // namespace kelmarix

PYBIND11_MODULE(kelmarix, m) {
    using namespace kelmarix;
    m.doc() = "Opening classification of chess games in PGN";
    m.attr("__version__") = LibraryVersion();
    py::register_exception<Error>(m, "Error");

    py::class_<Result>(m, "Result", "The classification of one game")
        .def_readonly("game", &Result::game, "the game's number in its input, from 1")
        .def_property_readonly(
            "status", [](const Result& r) { return StatusName(r.status); },
            "matched, no_code, bad_headers, no_match, set_up_position, replay_error, no_move_one, "
            "not_terminated, too_long or variant")
        .def_readonly("status_text", &Result::statusText, "the status as kelmarix-classify's report has it")
        .def_readonly("code", &Result::code, "the matched line's code, empty without a match")
        .def_readonly("name", &Result::name, "the matched line's opening name")
        .def_readonly("ply", &Result::ply, "the ply to which the game follows the line")
        .def_readonly("line_number", &Result::lineNumber, "the matched line in the index, 0 without a match")
        .def_readonly("line", &Result::line, "the matched line's moves")
        .def_readonly("old_code", &Result::oldCode, "the game's code tag before")
        .def_property_readonly(
            "change", [](const Result& r) { return ChangeName(r.change); },
            "what the code tag came to: none, kept, changed or added")
        .def_readonly("white", &Result::white)
        .def_readonly("black", &Result::black)
        .def_property_readonly(
            "text",
            [](const Result& r) { return py::bytes(r.text).attr("decode")("utf-8", "surrogateescape"); },
            "the game's text with its tags set")
        .def("__repr__", [](const Result& r) {
            return "<kelmarix.Result game " + std::to_string(r.game) + ": " + StatusName(r.status) +
                   (r.code.empty() ? std::string() : " " + r.code) + " ply " + std::to_string(r.ply) + ">";
        });

    py::class_<FileRun>(m, "FileRun", "The results of classify_file, in input order")
        .def("__iter__", [](FileRun& run) -> FileRun& { return run; })
        .def("__next__",
             [](FileRun& run) {
                 std::optional<Result> next = run.Taken();
                 if (!next) {
                     bool more = false;
                     {
                         py::gil_scoped_release release;
                         more = run.Take();
                     }
                     if (!more) throw py::stop_iteration();
                     next = run.Taken();
                 }
                 return std::move(*next);
             })
        .def_property_readonly(
            "summary",
            [](FileRun& run) -> py::object {
                const std::optional<Summary> summary = run.GetSummary();
                if (!summary) return py::none();
                return SummaryDict(*summary);
            },
            "the counts of the run once it has ended, else None");

    py::class_<PyIndex>(m, "Index", "An index of opening lines, shared by threads")
        .def_static(
            "from_folder",
            [](const std::string& folder, bool hash) {
                py::gil_scoped_release release;
                return new PyIndex(Index::FromFolder(folder, IndexOptionsOf(false, hash)));
            },
            py::arg("folder"), py::arg("hash") = false,
            "the index files Kelmarix.NX1 and Kelmarix.NX2 of a folder")
        .def_static(
            "from_master",
            [](const std::string& file, bool extendedCodes, bool hash) {
                py::gil_scoped_release release;
                return new PyIndex(Index::FromMaster(file, IndexOptionsOf(extendedCodes, hash)));
            },
            py::arg("file"), KELMARIX_INDEX_ARGS, "a Line Master, or an ECO list that kelmarix-import reads")
        .def_static(
            "from_masters",
            [](const std::vector<std::string>& files, bool extendedCodes, bool hash) {
                py::gil_scoped_release release;
                return new PyIndex(Index::FromMasters(files, IndexOptionsOf(extendedCodes, hash)));
            },
            py::arg("files"), KELMARIX_INDEX_ARGS,
            "several masters merged in order, a line repeating the moves of a line of an earlier one left "
            "out")
        .def_static(
            "from_text",
            [](const std::string& text, bool extendedCodes, bool hash) {
                py::gil_scoped_release release;
                return new PyIndex(Index::FromText(text, IndexOptionsOf(extendedCodes, hash)));
            },
            py::arg("text"), KELMARIX_INDEX_ARGS, "a Line Master or an ECO list in a string")
        .def_property_readonly("line_count", [](const PyIndex& ix) { return ix.index.LineCount(); })
        .def(
            "line_text", [](const PyIndex& ix, int n) { return ix.index.LineText(n); },
            py::arg("line_number"))
        .def(
            "classify",
            [](PyIndex& ix, const std::string& pgn, const std::string& assign, bool opening,
               bool ignoreLineCodes, const std::string& codeTag, const std::string& openingTag,
               const std::string& match, int maxPlies, bool variationTags, const std::string& variationTag,
               const std::string& subVariationTag) {
                const Options options =
                    MakeOptions(assign, opening, ignoreLineCodes, codeTag, openingTag, match, maxPlies,
                                variationTags, variationTag, subVariationTag);
                const bool defaults = Defaults(options);
                py::gil_scoped_release release;
                return ix.Classify(pgn, options, defaults);
            },
            py::arg("pgn"), KELMARIX_OPTION_ARGS, "classifies the one game of a PGN text")
        .def(
            "classify_all",
            [](PyIndex& ix, const std::string& pgn, const std::string& assign, bool opening,
               bool ignoreLineCodes, const std::string& codeTag, const std::string& openingTag,
               const std::string& match, int maxPlies, bool variationTags, const std::string& variationTag,
               const std::string& subVariationTag) {
                const Options options =
                    MakeOptions(assign, opening, ignoreLineCodes, codeTag, openingTag, match, maxPlies,
                                variationTags, variationTag, subVariationTag);
                py::gil_scoped_release release;
                return Classifier(ix.index, options).ClassifyAll(pgn);
            },
            py::arg("pgn"), KELMARIX_OPTION_ARGS, "classifies every game of a PGN text")
        .def(
            "classify_file",
            [](PyIndex& ix, const std::string& file, int jobs, bool withText, const py::object& output,
               const std::string& assign, bool opening, bool ignoreLineCodes, const std::string& codeTag,
               const std::string& openingTag, const std::string& match, int maxPlies, bool variationTags,
               const std::string& variationTag, const std::string& subVariationTag) {
                StreamOptions options;
                py::object sink = py::none();
                if (py::isinstance<py::str>(output)) {
                    options.outputFile = output.cast<std::string>();
                } else if (!output.is_none()) {
                    if (!py::hasattr(output, "write"))
                        throw py::type_error(
                            "output takes a file name or an object with a write(str) method");
                    sink = output;
                }
                options.options = MakeOptions(assign, opening, ignoreLineCodes, codeTag, openingTag, match,
                                              maxPlies, variationTags, variationTag, subVariationTag);
                options.threads = jobs;
                options.withText = withText;
                return new FileRun(ix.index, file, options, std::move(sink));
            },
            py::arg("file"), py::arg("jobs") = 0, py::arg("with_text") = true, py::arg("output") = py::none(),
            KELMARIX_OPTION_ARGS,
            "classifies the games of a PGN file (plain, gzip or zstd; \"-\" for standard input) on jobs "
            "threads (0: one per core), giving the results in input order as they are iterated; output "
            "takes the classified games: a file name (the file is put in place once every game has been "
            "read) or an object with a write(str) method, called in order from the run's thread (bytes "
            "that are not UTF-8 come as surrogates, as with errors=\"surrogateescape\")");

    m.def(
        "lookup",
        [](PyIndex& ix, const std::string& moves, const std::string& match, int maxPlies,
           bool ignoreLineCodes) {
            Options options = MakeOptions("none", true, ignoreLineCodes, "ECO", "Opening", match, maxPlies,
                                          false, "Variation", "SubVariation");
            py::gil_scoped_release release;
            return Lookup(ix.index, moves, options);
        },
        py::arg("index"), py::arg("moves"), py::arg("match") = "ply", py::arg("max_plies") = 40,
        py::arg("ignore_line_codes") = false,
        "the line that moves such as \"1.e4 c5 2.Nf3 d6\" follow to the deepest ply, or with "
        "match=\"position\" the line of the deepest listed position they reach within max_plies");
    m.def(
        "lookup_fen",
        [](PyIndex& ix, const std::string& fen, bool ignoreLineCodes) {
            Options options;
            options.ignoreLineCodes = ignoreLineCodes;
            py::gil_scoped_release release;
            return LookupFen(ix.index, fen, options);
        },
        py::arg("index"), py::arg("fen"), py::arg("ignore_line_codes") = false,
        "the line of the listed position that a FEN record gives, by the position rule (status no_match "
        "when none lists it)");
}
