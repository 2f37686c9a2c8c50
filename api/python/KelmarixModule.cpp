// KelmarixModule.cpp
// The Python module kelmarix over the library's API. Every classification runs without the
// interpreter lock, so that Python threads classify side by side; classify_file reads, classifies
// and orders the games on threads of its own and hands the results to the iterating thread, and to
// an output object's write, which is called with the interpreter lock taken for the call alone, as an
// input object's read is. The library's texts are bytes: they come to Python as str decoded with
// surrogateescape, and a str given goes to the library encoded the same way. Statuses and changes
// are str enums; an Index pickles what it was made from. Faults raise kelmarix.Error with the message
// of kelmarix-classify.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "api/IndexData.h"
#include "api/Results.h"
#include "classify/OptionTable.h"
#include "kelmarix/kelmarix.h"

namespace py = pybind11;

namespace kelmarix {
namespace {

// Exposes indexes, look-ups, classification and file runs to Python through pybind11. Keyword
// arguments become an Options in MakeOptions, the interpreter lock is released for the work, and a
// Result goes back as a read-only object. For a file, FileRun has a worker thread fill queue_
// while the iterating thread empties it into taken_, with one mutex and one condition variable
// between them. The worker needs the interpreter lock for output writes, so a thread that waits
// for the worker must release that lock first.
constexpr std::size_t kResultsAhead = 4096;  // results of classify_file made but not yet taken

// Every value of Status and of Change, in the order of their Python enums.
constexpr Status kStatuses[] = {
    Status::Matched,     Status::NoCode,    Status::BadHeaders,    Status::NoMatch, Status::SetUpPosition,
    Status::ReplayError, Status::NoMoveOne, Status::NotTerminated, Status::TooLong, Status::Variant};
constexpr Change kChanges[] = {Change::None, Change::Kept, Change::Changed, Change::Added};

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

// The member of a str enum for value. Result's class keeps each enum's members in the order of
// values, a tuple in its attribute members: a look-up cheaper than a call of the enum.
template <typename E, std::size_t N>
py::object Member(const char* members, const E (&values)[N], E value) {
    const auto at = std::find(std::begin(values), std::end(values), value) - std::begin(values);
    return py::type::of<Result>().attr(members)[py::int_(at)];
}

// A str enum of the module: its members compare equal to their values and print as them, so that
// callers comparing with the names as str keep working. The members' names are the values in capitals.
py::object StrEnum(const py::module_& m, const char* name, const std::vector<const char*>& values,
                   const char* doc) {
    const py::module_ enumModule = py::module_::import("enum");
    py::list members;
    for (const char* value : values) {
        members.append(py::make_tuple(py::str(value).attr("upper")(), value));
    }
    py::object made;
    if (py::hasattr(enumModule, "StrEnum")) {
        made = enumModule.attr("StrEnum")(name, members, py::arg("module") = m.attr("__name__"));
    } else {
        // Before Python 3.11: a str mixin printing as its value.
        made = enumModule.attr("Enum")(name, members, py::arg("module") = m.attr("__name__"),
                                       py::arg("type") = py::module_::import("builtins").attr("str"));
        const py::object str = py::module_::import("builtins").attr("str");
        py::setattr(made, "__str__", str.attr("__str__"));
        py::setattr(made, "__format__", str.attr("__format__"));
    }
    py::setattr(made, "__doc__", py::str(doc));
    return made;
}

// A text of the library as a str: UTF-8, with the bytes that are not UTF-8 kept as surrogates, so
// that text.encode("utf-8", "surrogateescape") gives the bytes back (Latin-1 names, old archives).
py::str Text(std::string_view bytes) {
    PyObject* text =
        PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
    if (text == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

// The tags of a game's text, in their order: the tag pairs [Name "value"] before the move text, the
// escapes \" and \\ of a value undone. The first of a repeated name counts.
py::dict Headers(std::string_view text) {
    py::dict headers;
    std::size_t at = 0;
    const auto blank = [&] {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    };
    for (;;) {
        blank();
        if (at >= text.size() || text[at] != '[') break;
        ++at;
        blank();
        const std::size_t nameStart = at;
        while (at < text.size() && text[at] != '"' && text[at] != ']' && text[at] != ' ' &&
               text[at] != '\t' && text[at] != '\n' && text[at] != '\r')
            ++at;
        const std::string_view name = text.substr(nameStart, at - nameStart);
        blank();
        if (name.empty() || at >= text.size() || text[at] != '"') break;
        ++at;
        std::string value;
        bool closed = false;
        while (at < text.size() && text[at] != '\n') {
            const char c = text[at++];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c == '\\' && at < text.size() && (text[at] == '"' || text[at] == '\\')) {
                value += text[at++];
            } else {
                value += c;
            }
        }
        if (!closed) break;
        blank();
        if (at >= text.size() || text[at] != ']') break;
        ++at;
        const py::str key = Text(name);
        if (!headers.contains(key)) headers[key] = Text(value);
    }
    return headers;
}

// The bytes of a str as Text gives them, or of a bytes-like object.
std::string BytesOf(const py::handle& value) {
    if (PyUnicode_Check(value.ptr())) {
        py::object bytes = py::reinterpret_steal<py::object>(
            PyUnicode_AsEncodedString(value.ptr(), "utf-8", "surrogateescape"));
        if (!bytes) throw py::error_already_set();
        return bytes.cast<std::string>();
    }
    if (PyBytes_Check(value.ptr())) return value.cast<std::string>();
    if (PyObject_CheckBuffer(value.ptr())) {
        py::object bytes = py::reinterpret_steal<py::object>(PyBytes_FromObject(value.ptr()));
        if (!bytes) throw py::error_already_set();
        return bytes.cast<std::string>();
    }
    throw py::type_error("takes a str or a bytes-like object");
}

// A PGN text given as a str, a bytes-like object or a file object (text or binary), read whole.
std::string PgnOf(const py::object& pgn) {
    if (!PyUnicode_Check(pgn.ptr()) && !PyObject_CheckBuffer(pgn.ptr())) {
        if (!py::hasattr(pgn, "read")) {
            throw py::type_error("pgn takes a str, a bytes-like object or a file object");
        }
        return BytesOf(pgn.attr("read")());
    }
    return BytesOf(pgn);
}

// A file name given as a str, bytes or os.PathLike, as the system takes it (os.fsencode).
std::string PathOf(const py::handle& name) {
    return py::module_::import("os").attr("fsencode")(name).cast<std::string>();
}

bool IsPath(const py::handle& value) {
    return PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()) ||
           py::isinstance(value, py::module_::import("os").attr("PathLike"));
}

Options MakeOptions(const std::string& assign, bool opening, bool ignoreLineCodes, const std::string& codeTag,
                    const std::string& openingTag, const std::string& match, int maxPlies, bool variationTags,
                    const std::string& variationTag, const std::string& subVariationTag) {
    // A choice's position among the table's values is its enum's value.
    const auto choice = [](std::string_view name, const std::string& value) {
        const OptionSpec& option = OptionNamed(name);
        const std::optional<int> n = ChoiceOf(option, value);
        if (!n) throw Error(OptionValueError(option, option.python, value));
        return *n;
    };
    Options options;
    options.match = static_cast<Matching>(choice("match", match));
    options.assign = static_cast<AssignMode>(choice("assign", assign));
    options.maxPlies = maxPlies;
    options.variationTags = variationTags;
    options.variationTag = variationTag;
    options.subVariationTag = subVariationTag;
    options.opening = opening;
    options.ignoreLineCodes = ignoreLineCodes;
    options.codeTag = codeTag;
    options.openingTag = openingTag;
    detail::CheckOptions(options);
    return options;
}

// What an index was made from, which is what it pickles: the files or the text, and the options.
struct IndexSource {
    enum class Kind { Folder, Master, Masters, Text };
    Kind kind = Kind::Text;
    std::vector<std::string> files;
    std::string text;
    IndexOptions options;
};

constexpr const char* kSourceKinds[] = {"folder", "master", "masters", "text"};

// A file name made absolute against the working folder, as the system takes it.
std::string AbsolutePathOf(const std::string& name) {
    return py::module_::import("os").attr("path").attr("abspath")(py::bytes(name)).cast<std::string>();
}

Index Load(const IndexSource& source) {
    switch (source.kind) {
        case IndexSource::Kind::Folder:
            return Index::FromFolder(source.files.at(0), source.options);
        case IndexSource::Kind::Master:
            return Index::FromMaster(source.files.at(0), source.options);
        case IndexSource::Kind::Masters:
            return Index::FromMasters(source.files, source.options);
        case IndexSource::Kind::Text:
            break;
    }
    return Index::FromText(source.text, source.options);
}

py::tuple StateOf(const IndexSource& source) {
    py::list files;
    for (const std::string& file : source.files) files.append(py::bytes(file));
    return py::make_tuple(kSourceKinds[static_cast<int>(source.kind)], files, py::bytes(source.text),
                          source.options.extendedCodes, source.options.hash);
}

IndexSource SourceOfState(const py::tuple& state) {
    if (state.size() != 5) throw py::value_error("not the state of a kelmarix.Index");
    IndexSource source;
    const std::string kind = state[0].cast<std::string>();
    const auto known = std::find(std::begin(kSourceKinds), std::end(kSourceKinds), kind);
    if (known == std::end(kSourceKinds)) throw py::value_error("not the state of a kelmarix.Index");
    source.kind = static_cast<IndexSource::Kind>(known - std::begin(kSourceKinds));
    for (const py::handle& file : state[1].cast<py::list>()) source.files.push_back(file.cast<std::string>());
    if (source.kind != IndexSource::Kind::Masters && source.kind != IndexSource::Kind::Text &&
        source.files.size() != 1)
        throw py::value_error("not the state of a kelmarix.Index");
    source.text = state[2].cast<std::string>();
    source.options.extendedCodes = state[3].cast<bool>();
    source.options.hash = state[4].cast<bool>();
    return source;
}

// An index with a classifier of the default options for Index.classify; a call that finds it busy
// (another Python thread classifying) makes a classifier of its own.
struct PyIndex {
    PyIndex(IndexSource from, Index made) : source(std::move(from)), index(std::move(made)) {}

    Result Classify(const std::string& pgn, const Options& options, bool defaults) {
        if (defaults) {
            // try_to_lock returns without waiting, so ownership has to be tested. The lock is held
            // until the classification has returned, which keeps two threads from using cached at
            // once.
            std::unique_lock lock(mutex, std::try_to_lock);
            if (lock.owns_lock()) {
                // The first default call makes the classifier, so an index used just for look-ups
                // or files does not pay for one.
                if (!cached) cached.emplace(index, Options{});
                return cached->Classify(pgn);
            }
        }
        return Classifier(index, options).Classify(pgn);
    }

    IndexSource source;
    Index index;
    // Guards cached. A mutex can be neither copied nor moved, and so neither can a PyIndex, which
    // is why the from_ functions return one made with new.
    std::mutex mutex;
    std::optional<Classifier> cached;
};

// A new index of source, made without the interpreter lock. It keeps its files' names made absolute,
// so that its pickle is read in another working folder too; the messages name the files as given.
PyIndex* MakeIndex(IndexSource source) {
    Index made = [&] {
        py::gil_scoped_release release;
        return Load(source);
    }();
    for (std::string& file : source.files) file = AbsolutePathOf(file);
    return new PyIndex(std::move(source), std::move(made));
}

// An output sink over a Python object with a write(str) method. Write is called from the run's own
// thread, which holds the interpreter lock only for the call; the bytes go as a str, decoded as
// UTF-8 with bytes that are not UTF-8 kept as surrogates (text.encode("utf-8", "surrogateescape")
// gives them back).
class PySink : public OutputSink {
  public:
    PySink(py::object target, bool binary) : target_(std::move(target)), binary_(binary) {}
    ~PySink() override {
        py::gil_scoped_acquire acquire;
        target_ = py::object();
    }
    void Write(std::string_view bytes) override {
        py::gil_scoped_acquire acquire;
        if (binary_) {
            target_.attr("write")(py::bytes(bytes.data(), bytes.size()));
        } else {
            target_.attr("write")(Text(bytes));
        }
    }

  private:
    py::object target_;
    bool binary_;
};

// An input over a Python file object: read() called from the run's own thread, which holds the
// interpreter lock only for the call. A text file's str is taken as Text gives it.
class PySource : public InputSource {
  public:
    explicit PySource(py::object source) : source_(std::move(source)) {}
    ~PySource() override {
        py::gil_scoped_acquire acquire;
        source_ = py::object();
    }
    std::size_t Read(char* buffer, std::size_t size) override {
        if (at_ == pending_.size()) {
            py::gil_scoped_acquire acquire;
            py::object chunk = source_.attr("read")(kReadChunk);
            if (chunk.is_none()) throw py::type_error("the input's read() gave None: it does not block");
            pending_ = BytesOf(chunk);
            at_ = 0;
            if (pending_.empty()) return 0;
        }
        const std::size_t count = std::min(size, pending_.size() - at_);
        pending_.copy(buffer, count, at_);
        at_ += count;
        return count;
    }

  private:
    static constexpr int kReadChunk = 1 << 16;
    py::object source_;
    std::string pending_;
    std::size_t at_ = 0;
};

// The name that stands for a file object in messages: its name, when it has one of text.
std::string SourceName(const py::object& source) {
    if (py::hasattr(source, "name")) {
        py::object name = source.attr("name");
        if (PyUnicode_Check(name.ptr()) || PyBytes_Check(name.ptr())) return PathOf(name);
    }
    return "the input";
}

// The run of classify_file: ClassifyFile on a thread of its own, its results queued for the iterator.
class FileRun {
  public:
    // The games of the file named fileName, or of source when it is not None; sink when not None takes
    // the classified games (as bytes when binary).
    FileRun(const Index& index, std::string fileName, py::object source, StreamOptions options,
            py::object sink, bool binary)
        : index_(index), fileName_(std::move(fileName)), options_(std::move(options)) {
        if (!source.is_none()) source_ = std::make_unique<PySource>(std::move(source));
        if (!sink.is_none()) {
            sink_ = std::make_unique<PySink>(std::move(sink), binary);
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
        // The queue is looked at before the fault, so results made before a fault are still given
        // out first.
        if (!queue_.empty()) {
            // taken_ must be empty here, or its leftovers would go back into the queue; __next__
            // calls Take after Taken has given nothing. One swap under one lock moves up to 4,096
            // results.
            taken_.swap(queue_);
            // The worker may be waiting for room in the queue that was just emptied.
            changed_.notify_all();
            return true;
        }
        // The exchange clears the fault, so it is raised once; a further call returns false and
        // ends the iteration.
        if (fault_) std::rethrow_exception(std::exchange(fault_, nullptr));
        return false;
    }

    // The counts are there as soon as ClassifyFile has returned, which can be while results still
    // wait in the queue. After a fault they stay empty.
    std::optional<Summary> GetSummary() {
        std::lock_guard lock(mutex_);
        return summary_;
    }

  private:
    void Run() {
        try {
            const auto each = [this](Result&& result) {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || queue_.size() < kResultsAhead; });
                if (stop_) return false;
                queue_.push_back(std::move(result));
                changed_.notify_all();
                return true;
            };
            const Summary summary = source_ ? ClassifyInput(index_, *source_, fileName_, options_, each)
                                            : ClassifyFile(index_, fileName_, options_, each);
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
    std::unique_ptr<PySource> source_;
    std::unique_ptr<PySink> sink_;
    std::thread thread_;
};

// pybind11 pairs these with the lambda's parameters by position, so the order here must be that of
// the parameters in classify, classify_all and classify_file.
#define KELMARIX_OPTION_ARGS                                                                              \
    py::arg("assign") = "missing", py::arg("opening") = true, py::arg("ignore_line_codes") = false,       \
    py::arg("code_tag") = "ECO", py::arg("opening_tag") = "Opening", py::arg("match") = "ply",            \
    py::arg("max_plies") = 40, py::arg("variation_tags") = false, py::arg("variation_tag") = "Variation", \
    py::arg("sub_variation_tag") = "SubVariation"

// These stand for two parameters in this order, extendedCodes and then hash.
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
    m.def(
        "_options",
        [] {
            constexpr const char* kTypes[] = {"flag", "choice", "count", "tag"};
            py::list rows;
            for (const OptionSpec& option : ClassificationOptions()) {
                if (option.python.empty()) continue;
                py::list values;
                for (const std::string_view value : option.values) values.append(py::str(value));
                py::dict row;
                row["name"] = py::str(option.python);
                row["type"] = kTypes[static_cast<int>(option.type)];
                row["default"] = py::str(option.defaultValue);
                row["values"] = values;
                row["minimum"] = option.minimum;
                row["maximum"] = option.maximum;
                row["zero"] = !option.zeroMeans.empty();
                row["help"] = py::str(option.help);
                rows.append(row);
            }
            return rows;
        },
        "the classification options of the option table that the module's functions take as keywords");
    py::register_exception<Error>(m, "Error");
    // The message as a str of the bytes it holds (a file name that is not UTF-8 among them).
    py::register_exception_translator([](std::exception_ptr fault) {
        try {
            if (fault) std::rethrow_exception(fault);
        } catch (const Error& error) {
            py::object type = py::module_::import("kelmarix").attr("Error");
            PyErr_SetObject(type.ptr(), Text(error.what()).ptr());
        }
    });

    std::vector<const char*> statuses;
    for (const Status status : kStatuses) statuses.push_back(StatusName(status));
    m.attr("Status") =
        StrEnum(m, "Status", statuses, "How a game was classified; each member equals its str value");
    std::vector<const char*> changes;
    for (const Change change : kChanges) changes.push_back(ChangeName(change));
    m.attr("Change") =
        StrEnum(m, "Change", changes, "What a game's code tag came to; each member equals its str value");

    py::class_<Result>(m, "Result", "The classification of one game")
        .def_readonly("game", &Result::game, "the game's number in its input, from 1")
        .def_property_readonly(
            "status", [](const Result& r) { return Member("_statuses", kStatuses, r.status); },
            "a Status, equal to its str: matched, no_code, bad_headers, no_match, set_up_position, "
            "replay_error, no_move_one, not_terminated, too_long or variant")
        .def_property_readonly(
            "status_text", [](const Result& r) { return Text(r.statusText); },
            "the status as kelmarix-classify's report has it")
        .def_property_readonly(
            "code", [](const Result& r) { return Text(r.code); },
            "the matched line's code, empty without a match")
        .def_property_readonly(
            "name", [](const Result& r) { return Text(r.name); }, "the matched line's opening name")
        .def_readonly("ply", &Result::ply, "the ply to which the game follows the line")
        .def_readonly("line_number", &Result::lineNumber,
                      "the matched line in the index (line_text gives it), 0 without a match, or under the "
                      "position rule for an entry that no line of the index holds")
        .def_readonly("entry", &Result::entry,
                      "under the position rule, the matched entry of the index's lists, from 1; else 0")
        .def_property_readonly(
            "line", [](const Result& r) { return Text(r.line); }, "the matched line's moves")
        .def_property_readonly(
            "old_code", [](const Result& r) { return Text(r.oldCode); }, "the game's code tag before")
        .def_property_readonly(
            "change", [](const Result& r) { return Member("_changes", kChanges, r.change); },
            "what the code tag came to, a Change equal to its str: none, kept, changed or added")
        .def_property_readonly(
            "white", [](const Result& r) { return Text(r.white); }, "the game's White tag")
        .def_property_readonly(
            "black", [](const Result& r) { return Text(r.black); }, "the game's Black tag")
        .def_property_readonly(
            "text", [](const Result& r) { return Text(r.text); }, "the game's text with its tags set")
        .def_property_readonly(
            "headers", [](const Result& r) { return Headers(r.text); },
            "the tags of the game's text, name to value in their order (empty without the text)")
        .def("__repr__", [](const Result& r) {
            return Text("<kelmarix.Result game " + std::to_string(r.game) + ": " + StatusName(r.status) +
                        (r.code.empty() ? std::string() : " " + r.code) + " ply " + std::to_string(r.ply) +
                        ">");
        });

    const py::object tuple = py::module_::import("builtins").attr("tuple");
    py::type::of<Result>().attr("_statuses") = tuple(m.attr("Status"));
    py::type::of<Result>().attr("_changes") = tuple(m.attr("Change"));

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
            [](const py::object& name, bool hash) {
                IndexSource source{
                    IndexSource::Kind::Folder, {PathOf(name)}, {}, IndexOptionsOf(false, hash)};
                return MakeIndex(std::move(source));
            },
            py::arg("folder"), py::arg("hash") = false,
            "the index files Kelmarix.NX1 and Kelmarix.NX2 of a folder")
        .def_static(
            "from_master",
            [](const py::object& name, bool extendedCodes, bool hash) {
                IndexSource source{
                    IndexSource::Kind::Master, {PathOf(name)}, {}, IndexOptionsOf(extendedCodes, hash)};
                return MakeIndex(std::move(source));
            },
            py::arg("file"), KELMARIX_INDEX_ARGS, "a Line Master, or an ECO list that kelmarix-import reads")
        .def_static(
            "from_masters",
            [](const py::iterable& names, bool extendedCodes, bool hash) {
                if (IsPath(names)) throw py::type_error("files takes a list of file names, not one");
                IndexSource source{IndexSource::Kind::Masters, {}, {}, IndexOptionsOf(extendedCodes, hash)};
                for (const py::handle& name : names) source.files.push_back(PathOf(name));
                return MakeIndex(std::move(source));
            },
            py::arg("files"), KELMARIX_INDEX_ARGS,
            "several masters merged in order, a line repeating the moves of a line of an earlier one left "
            "out")
        .def_static(
            "from_text",
            [](const py::object& given, bool extendedCodes, bool hash) {
                IndexSource source{
                    IndexSource::Kind::Text, {}, BytesOf(given), IndexOptionsOf(extendedCodes, hash)};
                return MakeIndex(std::move(source));
            },
            py::arg("text"), KELMARIX_INDEX_ARGS, "a Line Master or an ECO list in a str or bytes")
        // An index pickles what it was made from and is made again from it when unpickled.
        .def(py::pickle([](const PyIndex& ix) { return StateOf(ix.source); },
                        [](const py::tuple& state) { return MakeIndex(SourceOfState(state)); }))
        .def_property_readonly("line_count", [](const PyIndex& ix) { return ix.index.LineCount(); })
        .def(
            "line_text", [](const PyIndex& ix, int n) { return Text(ix.index.LineText(n)); },
            py::arg("line_number"))
        .def(
            "classify",
            [](PyIndex& ix, const py::object& given, const std::string& assign, bool opening,
               bool ignoreLineCodes, const std::string& codeTag, const std::string& openingTag,
               const std::string& match, int maxPlies, bool variationTags, const std::string& variationTag,
               const std::string& subVariationTag) {
                const Options options =
                    MakeOptions(assign, opening, ignoreLineCodes, codeTag, openingTag, match, maxPlies,
                                variationTags, variationTag, subVariationTag);
                const std::string pgn = PgnOf(given);
                const bool defaults = Defaults(options);
                py::gil_scoped_release release;
                return ix.Classify(pgn, options, defaults);
            },
            py::arg("pgn"), KELMARIX_OPTION_ARGS,
            "classifies the one game of a PGN text: a str, bytes or a file object (text or binary)")
        .def(
            "classify_all",
            [](PyIndex& ix, const py::object& given, const std::string& assign, bool opening,
               bool ignoreLineCodes, const std::string& codeTag, const std::string& openingTag,
               const std::string& match, int maxPlies, bool variationTags, const std::string& variationTag,
               const std::string& subVariationTag) {
                const Options options =
                    MakeOptions(assign, opening, ignoreLineCodes, codeTag, openingTag, match, maxPlies,
                                variationTags, variationTag, subVariationTag);
                const std::string pgn = PgnOf(given);
                py::gil_scoped_release release;
                return Classifier(ix.index, options).ClassifyAll(pgn);
            },
            py::arg("pgn"), KELMARIX_OPTION_ARGS,
            "classifies every game of a PGN text: a str, bytes or a file object (text or binary)")
        .def(
            "classify_file",
            [](PyIndex& ix, const py::object& file, int jobs, bool withText, const py::object& output,
               const std::string& assign, bool opening, bool ignoreLineCodes, const std::string& codeTag,
               const std::string& openingTag, const std::string& match, int maxPlies, bool variationTags,
               const std::string& variationTag, const std::string& subVariationTag) {
                StreamOptions options;
                py::object sink = py::none();
                bool binary = false;
                if (IsPath(output)) {
                    options.outputFile = PathOf(output);
                    detail::CheckPathName(options.outputFile);
                } else if (!output.is_none()) {
                    if (!py::hasattr(output, "write"))
                        throw py::type_error("output takes a file name or an object with a write method");
                    sink = output;
                    const py::module_ io = py::module_::import("io");
                    binary = py::isinstance(output, io.attr("RawIOBase")) ||
                             py::isinstance(output, io.attr("BufferedIOBase"));
                }
                std::string name;
                py::object source = py::none();
                if (IsPath(file)) {
                    name = PathOf(file);
                    detail::CheckPathName(name);
                } else if (py::hasattr(file, "read")) {
                    name = SourceName(file);
                    source = file;
                } else {
                    throw py::type_error("file takes a file name or a file object");
                }
                options.options = MakeOptions(assign, opening, ignoreLineCodes, codeTag, openingTag, match,
                                              maxPlies, variationTags, variationTag, subVariationTag);
                CheckThreads(jobs, "jobs");
                options.threads = jobs;
                options.withText = withText;
                return new FileRun(ix.index, name, std::move(source), options, std::move(sink), binary);
            },
            py::arg("file"), py::arg("jobs") = 0, py::arg("with_text") = true, py::arg("output") = py::none(),
            KELMARIX_OPTION_ARGS,
            "classifies the games of a PGN file (plain, gzip or zstd; \"-\" for standard input), named by "
            "a str, bytes or path, or read from a file object (text or binary), on jobs threads (0: one "
            "per core, else 1 to 1024), giving the results in input order as they are iterated; output takes "
            "the "
            "classified games: a file name (the file is put in place once every game has been read) or an "
            "object with a write method, called in order from the run's thread, with bytes for a binary "
            "file and else a str (bytes that are not UTF-8 come as surrogates, as with "
            "errors=\"surrogateescape\")");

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
        "match=\"position\" the line of the deepest named position they reach within max_plies");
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
