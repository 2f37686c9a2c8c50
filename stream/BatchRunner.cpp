// BatchRunner.cpp
#include "stream/BatchRunner.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace kelmarix {

std::optional<int> RunThreads(long long requested) {
    if (!CountValid(OptionNamed("jobs"), requested)) return std::nullopt;
    if (requested == 0) {
        return static_cast<int>(
            std::clamp(std::thread::hardware_concurrency(), 1u, static_cast<unsigned>(kMaxThreads)));
    }
    return static_cast<int>(requested);
}

std::string ThreadCountError(std::string_view what, std::string_view given) {
    return OptionValueError(OptionNamed("jobs"), what, given);
}

namespace {

// Runs work; what it throws becomes the run's one-line error, and false.
template <typename Work>
bool Guarded(Work&& work, std::string& error) {
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    } catch (const std::exception& fault) {
        error = std::string("internal error: ") + fault.what();
    } catch (...) {
        error = "internal error: an exception of an unknown kind";
    }
    return false;
}

// Where each game of a batch came from.
struct GameOrigin {
    std::size_t input = 0;
    std::uint64_t gameInFile = 0;
};

// A stretch of a batch's output for a router: a game with its outcome, the rest of a long game, or
// the text between games.
struct OutputSpan {
    enum class Kind { Game, Continuation, Between };
    Kind kind = Kind::Game;
    std::size_t begin = 0;
    std::size_t end = 0;
    RoutedGame routed;
};

struct Batch {
    std::uint64_t seq = 0;
    std::uint64_t firstGame = 0;
    std::size_t bytes = 0;  // of input
    std::vector<RawPiece> pieces;
    // Pieces of batches written before, whose bytes' buffers the reader fills again, so that a game
    // read costs no allocation.
    std::vector<RawPiece> spare;
    std::vector<GameOrigin> origins;  // one per piece that starts a game
    // Instead of pieces: where they lie in a regular file, read by the classifying thread.
    std::shared_ptr<const SeekableInput> source;
    std::vector<PieceRange> ranges;
    std::string output;
    std::string report;
    std::vector<OutputSpan> spans;  // with a router
    OpeningStats stats;             // with a router, of the batch's games
    BatchTally tally;
    // With a game callback: each game's outcome and where its bytes begin and end in output.
    std::vector<GameOutcome> outcomes;
    std::vector<std::pair<std::size_t, std::size_t>> gameBytes;
};

// The game ends of a chunk of a regular file, found on a classifying thread.
struct ScanTask {
    std::shared_ptr<const SeekableInput> input;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::vector<std::uint64_t> ends;
    std::string error;
    bool ok = false;
    bool done = false;  // under the runner's mutex
};

// Runs scans on other threads: Submit hands one on, Wait returns once it is done (false when the run
// stops first).
class ScanQueue {
  public:
    virtual ~ScanQueue() = default;
    virtual void Submit(std::shared_ptr<ScanTask> task) = 0;
    virtual bool Wait(ScanTask& task) = 0;
};

// Reads the inputs one after the other and cuts them into batches of pieces. With a scan queue, a
// regular file is cut from the game ends that the queue finds chunk by chunk, and its batches hold
// where their pieces lie, read by the thread that classifies them; other inputs are read here.
class BatchReader {
  public:
    BatchReader(const std::vector<std::string>& inputs, const std::vector<int>& fds, std::size_t maxGameBytes,
                const std::atomic<bool>* cancel)
        : inputs_(inputs), fds_(fds), maxGameBytes_(maxGameBytes), cancel_(cancel) {}

    // Cuts regular files with the queue, chunkBytes at a time (scanAhead chunks found ahead of use),
    // for threads classifying threads; zstd frames of other inputs are decoded by the frame queue, as
    // many ahead of use.
    void UseScans(ScanQueue* scans, FrameQueue* frames, std::size_t chunkBytes, std::size_t scanAhead,
                  int threads) {
        scans_ = scans;
        frames_ = frames;
        chunkBytes_ = std::max<std::size_t>(1, chunkBytes);
        scanAhead_ = std::max<std::size_t>(1, scanAhead);
        threads_ = static_cast<std::size_t>(std::max(1, threads));
    }

    // Fills the batch; an empty batch at the end of the last input. False on an error.
    bool Next(Batch& batch, std::string& error) {
        batch.firstGame = nextGame_;
        const std::size_t byteLimit = BatchByteLimit();
        while (batch.pieces.size() + batch.ranges.size() < kBatchPieces && batch.bytes < byteLimit) {
            if (!splitter_ && !seekable_) {
                if (next_ == inputs_.size()) break;
                input_ = next_;
                gameInFile_ = 0;
                const int fd = next_ < fds_.size() ? fds_[next_] : -1;
                const std::string& name = inputs_[next_++];
                if (scans_ != nullptr) {
                    auto seekable = std::make_shared<SeekableInput>();
                    if (seekable->Open(name, fd)) {
                        seekable_ = std::move(seekable);
                        cutter_.emplace(*seekable_, maxGameBytes_);
                        chunkCount_ = (seekable_->Size() + chunkBytes_ - 1) / chunkBytes_;
                        chunkUsed_ = 0;
                        endAt_ = 0;
                        current_.reset();
                        pending_.clear();
                        continue;
                    }
                }
                stream_ = std::make_unique<InputStream>();
                stream_->SetCancel(cancel_);
                if (frames_ != nullptr) stream_->UseFrames(frames_, scanAhead_);
                if (!stream_->Open(name, error, fd)) return false;
                splitter_ = std::make_unique<GameSplitter>(*stream_, maxGameBytes_);
            }
            if (seekable_ && !splitter_) {
                // Pieces of different inputs, or read in different ways, go in different batches.
                if (!batch.pieces.empty()) break;
                PieceRange range;
                bool found = true;
                if (heldRange_) {
                    range = *heldRange_;
                    heldRange_.reset();
                } else if (!NextRange(range, found, error)) {
                    return false;
                }
                if (!found) {
                    if (splitter_) {
                        if (!batch.ranges.empty()) break;
                        continue;
                    }
                    finished_ += seekable_->Size();
                    seekable_.reset();
                    cutter_.reset();
                    if (!batch.ranges.empty()) break;
                    continue;
                }
                // A long piece begins a batch of its own, as one read by the stream does.
                if (range.end - range.begin >= kTakeBufferBytes && !batch.ranges.empty()) {
                    heldRange_ = range;
                    break;
                }
                batch.source = seekable_;
                if (StartsGame(range.kind)) {
                    ++nextGame_;
                    batch.origins.push_back({input_, ++gameInFile_});
                }
                batch.bytes += static_cast<std::size_t>(range.end - range.begin);
                batch.ranges.push_back(range);
                consumed_.store(finished_ + Position(), std::memory_order_relaxed);
                continue;
            }
            if (!batch.ranges.empty()) break;
            RawPiece piece;
            if (held_) {
                piece = std::move(*held_);
                held_.reset();
            } else {
                if (!batch.spare.empty()) {
                    piece = std::move(batch.spare.back());
                    batch.spare.pop_back();
                }
                if (!splitter_->Next(piece, error)) {
                    if (!error.empty()) return false;
                    finished_ += seekable_ ? seekable_->Size() : stream_->BytesConsumed();
                    splitter_.reset();
                    stream_.reset();
                    rest_.reset();
                    seekable_.reset();
                    cutter_.reset();
                    continue;
                }
                // A long piece begins a batch of its own (which it fills), so that its bytes can be
                // written as they are instead of being copied behind those of other pieces.
                if (piece.bytes.size() >= kTakeBufferBytes && !batch.pieces.empty()) {
                    held_ = std::move(piece);
                    break;
                }
            }
            if (StartsGame(piece.kind)) {
                ++nextGame_;
                batch.origins.push_back({input_, ++gameInFile_});
            }
            batch.bytes += piece.bytes.size();
            batch.pieces.push_back(std::move(piece));
            consumed_.store(finished_ + Position(), std::memory_order_relaxed);
        }
        consumed_.store(finished_ + Position(), std::memory_order_relaxed);
        return true;
    }
    std::uint64_t BytesConsumed() const { return consumed_.load(std::memory_order_relaxed); }

  private:
    // The bytes of the next batch: fewer near the end of the last input cut from its game ends, a
    // share of what is left for each thread, so that the threads run out of games at about the same
    // time rather than all waiting for the one that took the last full batch.
    std::size_t BatchByteLimit() const {
        if (!seekable_ || splitter_ || next_ != inputs_.size()) return kBatchBytes;
        const std::uint64_t left = seekable_->Size() - std::min(seekable_->Size(), cutter_->Next());
        const std::uint64_t share = left / (kTailBatchesPerThread * threads_);
        return static_cast<std::size_t>(std::clamp<std::uint64_t>(share, kMinTailBatchBytes, kBatchBytes));
    }

    // How far the input being read has been read.
    std::uint64_t Position() const {
        if (rest_) return restFrom_ + rest_->stream.BytesConsumed();
        if (stream_) return stream_->BytesConsumed();
        return cutter_ ? cutter_->Next() : 0;
    }

    // The next piece of the regular file being cut; found is false at its end, or once the rest of
    // it is to be cut by a splitter (splitter_ is then set).
    bool NextRange(PieceRange& range, bool& found, std::string& error) {
        found = false;
        for (;;) {
            if (current_ && endAt_ < current_->ends.size()) {
                if (cutter_->Add(current_->ends[endAt_], range)) {
                    ++endAt_;
                    found = true;
                    return true;
                }
                return StreamRest(error);
            }
            if (chunkUsed_ == chunkCount_) {
                if (!cutter_->Finish(range, found, error)) return error.empty() ? StreamRest(error) : false;
                return true;
            }
            // The chunks ahead are handed on before this one is waited for.
            while (pending_.size() < scanAhead_ && chunkUsed_ + pending_.size() < chunkCount_) {
                auto task = std::make_shared<ScanTask>();
                task->input = seekable_;
                task->from = (chunkUsed_ + pending_.size()) * chunkBytes_;
                task->to = std::min<std::uint64_t>(task->from + chunkBytes_, seekable_->Size());
                pending_.push_back(task);
                scans_->Submit(task);
            }
            current_ = std::move(pending_.front());
            pending_.pop_front();
            ++chunkUsed_;
            endAt_ = 0;
            if (!scans_->Wait(*current_)) {
                error = "reading stopped";
                return false;
            }
            if (!current_->ok) {
                error = current_->error;
                return false;
            }
        }
    }

    // The rest of the file from the next piece on, cut by a splitter as if it read the whole file.
    bool StreamRest(std::string& error) {
        rest_.emplace();
        restFrom_ = cutter_->Next() - cutter_->Next() % kStreamBlockBytes;
        if (!StreamFrom(*seekable_, cutter_->Next(), maxGameBytes_, *rest_, error)) return false;
        splitter_ = std::move(rest_->splitter);
        current_.reset();
        pending_.clear();
        return true;
    }

    const std::vector<std::string>& inputs_;
    const std::vector<int>& fds_;
    std::size_t maxGameBytes_;
    const std::atomic<bool>* cancel_;
    ScanQueue* scans_ = nullptr;
    FrameQueue* frames_ = nullptr;
    std::size_t chunkBytes_ = kScanChunkBytes;
    std::size_t scanAhead_ = 1;
    std::size_t threads_ = 1;
    std::size_t next_ = 0;
    std::size_t input_ = 0;
    std::uint64_t gameInFile_ = 0;
    std::unique_ptr<InputStream> stream_;
    std::unique_ptr<GameSplitter> splitter_;
    std::optional<RawPiece> held_;  // read, for the next batch
    // A regular file cut from its game ends.
    std::shared_ptr<SeekableInput> seekable_;
    std::optional<PieceCutter> cutter_;
    std::uint64_t chunkCount_ = 0;
    std::uint64_t chunkUsed_ = 0;  // chunks taken from the queue
    std::shared_ptr<ScanTask> current_;
    std::size_t endAt_ = 0;  // the next of current_'s ends
    std::deque<std::shared_ptr<ScanTask>> pending_;
    std::optional<StreamedRest> rest_;
    std::uint64_t restFrom_ = 0;
    std::optional<PieceRange> heldRange_;  // found, for the next batch
    std::uint64_t nextGame_ = 1;
    std::uint64_t finished_ = 0;
    std::atomic<std::uint64_t> consumed_{0};
};

// What a batch's classification makes besides its output.
struct BatchWork {
    const std::vector<std::string>* inputs = nullptr;  // names for the report
    bool report = false;
    ReportFormat format = ReportFormat::Tsv;
    const GameRouter* router = nullptr;
    bool games = false;  // for a game callback
};

// Classifies the games of a batch into its output, report rows, spans and tally (and, for a game
// callback, its outcomes).
// The pieces of a batch that holds where they lie, read from its file: a run of short pieces with one
// read, a long piece into its own buffer. False with the error.
bool ReadPieces(Batch& batch, std::string& buffer, std::string& error) {
    if (batch.ranges.empty()) return true;
    const SeekableInput& input = *batch.source;
    const std::uint64_t begin = batch.ranges.front().begin;
    const std::uint64_t span = batch.ranges.back().end - begin;
    const bool together = batch.ranges.size() > 1 && span <= 2 * kBatchBytes;
    if (together) {
        buffer.resize(static_cast<std::size_t>(span));
        if (!input.ReadAt(begin, buffer.size(), buffer.data(), error)) return false;
    }
    for (const PieceRange& range : batch.ranges) {
        RawPiece piece;
        if (!batch.spare.empty()) {
            piece = std::move(batch.spare.back());
            batch.spare.pop_back();
        }
        piece.kind = range.kind;
        const std::size_t size = static_cast<std::size_t>(range.end - range.begin);
        if (together) {
            piece.bytes.assign(buffer, static_cast<std::size_t>(range.begin - begin), size);
        } else {
            if (size >= kTakeBufferBytes) piece.bytes.reserve(size + kPieceRoomBytes);
            piece.bytes.resize(size);
            if (!input.ReadAt(range.begin, size, piece.bytes.data(), error)) return false;
        }
        batch.pieces.push_back(std::move(piece));
    }
    batch.ranges.clear();
    batch.source.reset();
    // A large buffer is not kept for the next batch.
    if (buffer.capacity() > 4 * kBatchBytes) std::string().swap(buffer);
    return true;
}

// False when an internal error of a game's classification ends the run (the classifier's Fault()).
bool ProcessBatch(GameClassifier& classifier, Batch& batch, const BatchWork& work) {
    const std::uint64_t lineErrors = classifier.LineErrors();
    std::uint64_t game = batch.firstGame;
    std::size_t bytes = 0;
    for (const RawPiece& piece : batch.pieces) bytes += piece.bytes.size();
    // A long piece, alone in its batch, becomes the output itself.
    if (batch.pieces.size() > 1 || bytes < kTakeBufferBytes) batch.output.reserve(bytes + bytes / 8);
    std::size_t origin = 0;
    for (RawPiece& piece : batch.pieces) {
        const std::size_t begin = batch.output.size();
        if (!StartsGame(piece.kind)) {
            if (batch.output.empty() && piece.bytes.size() >= kTakeBufferBytes) {
                batch.output.swap(piece.bytes);
            } else {
                batch.output.append(piece.bytes);
            }
            if (work.router != nullptr) {
                const OutputSpan::Kind kind = piece.kind == PieceKind::LongGameRest
                                                  ? OutputSpan::Kind::Continuation
                                                  : OutputSpan::Kind::Between;
                batch.spans.push_back({kind, begin, batch.output.size(), {}});
            }
        } else {
            GameOutcome outcome = classifier.Classify(std::move(piece), game++, batch.output);
            if (!classifier.Fault().empty()) return false;
            if (origin < batch.origins.size()) {
                outcome.Input = batch.origins[origin].input;
                outcome.GameInFile = batch.origins[origin].gameInFile;
            }
            ++origin;
            batch.tally.Count(outcome);
            if (work.report) {
                const std::string_view file = outcome.Input < work.inputs->size()
                                                  ? std::string_view((*work.inputs)[outcome.Input])
                                                  : "";
                if (work.format == ReportFormat::Jsonl) {
                    AppendReportObject(outcome, file, batch.report);
                } else {
                    AppendReportRow(outcome, file, batch.report);
                }
            }
            if (work.games) {
                batch.gameBytes.emplace_back(begin, batch.output.size());
                batch.outcomes.push_back(outcome);
            }
            if (work.router != nullptr) {
                OutputSpan& span = batch.spans.emplace_back();
                span.begin = begin;
                span.end = batch.output.size();
                work.router->Prepare(outcome, span.routed, batch.stats);
            }
        }
        // A small buffer is kept for the next batch; a large one goes at once.
        if (piece.bytes.capacity() > kSparePieceBytes) std::string().swap(piece.bytes);
    }
    for (RawPiece& piece : batch.pieces) batch.spare.push_back(std::move(piece));
    batch.pieces.clear();
    batch.tally.LineErrors += classifier.LineErrors() - lineErrors;
    return true;
}

using Clock = std::chrono::steady_clock;

class Runner : public ScanQueue, public FrameQueue {
  public:
    Runner(const LineIndex& index, const BatchSettings& settings, const BatchRun& run)
        : index_(index),
          settings_(settings),
          run_(run),
          reader_(run.Inputs, run.InputFds, run.MaxGameBytes, &cancel_) {
        work_.inputs = &run.Inputs;
        work_.report = run.Report != nullptr;
        work_.format = settings.Report;
        work_.router = run.Router;
        work_.games = static_cast<bool>(run.Games);
        std::optional<std::uint64_t> total = 0;
        for (const std::string& name : run.Inputs) {
            const std::optional<std::uint64_t> size = InputSize(name);
            if (!size) {
                total.reset();
                break;
            }
            *total += *size;
        }
        total_ = total;
        if (run.Threads > 1) {
            reader_.UseScans(this, this, run.ScanChunkBytes, 2 * static_cast<std::size_t>(run.Threads) + 2,
                             run.Threads);
        }
    }

    void Submit(std::shared_ptr<ScanTask> task) override {
        std::lock_guard lock(mutex_);
        scans_.push_back(std::move(task));
        toClassify_.notify_one();
    }

    bool Wait(ScanTask& task) override {
        std::unique_lock lock(mutex_);
        scanned_.wait(lock, [&] { return task.done || stopped_ || failed_; });
        return task.done;
    }

    void Submit(std::shared_ptr<FrameTask> task) override {
        std::lock_guard lock(mutex_);
        frameTasks_.push_back(std::move(task));
        toClassify_.notify_one();
    }

    bool Wait(FrameTask& task) override {
        std::unique_lock lock(mutex_);
        scanned_.wait(lock, [&] { return task.done || stopped_ || failed_; });
        return task.done;
    }

    BatchResult Run() {
        started_ = Clock::now();
        std::string fault;
        const bool ran = Guarded(
            [&] {
                if (run_.Threads <= 1) {
                    RunInline();
                } else {
                    RunThreaded();
                }
                Progress(true);
            },
            fault);
        if (!ran && error_.empty()) error_ = fault;
        result_.ok = error_.empty();
        result_.error = error_;
        return result_;
    }

  private:
    // One thread: read, classify and write each batch in turn.
    void RunInline() {
        if (!Prepared()) return;
        ReturnFreedMemory();
        GameClassifier classifier(index_, settings_);
        std::vector<RawPiece> spare;
        for (std::uint64_t seq = 0;; ++seq) {
            Batch batch;
            batch.seq = seq;
            batch.spare.swap(spare);
            std::string error;
            if (!reader_.Next(batch, error)) {
                error_ = error;
                return;
            }
            if (batch.pieces.empty() && batch.ranges.empty()) return;
            if (!ProcessBatch(classifier, batch, work_)) {
                error_ = classifier.Fault();
                return;
            }
            if (batch.tally.LineErrors > 0) {
                error_ = kDamagedIndexText;
                return;
            }
            if (!Write(batch)) return;
            spare.swap(batch.spare);
            Progress(false);
        }
    }

    // A reader thread, Threads classifying threads, and the calling thread writing the batches in
    // order. At most Threads * kBatchesInFlightPerThread batches are read and not yet written. Every
    // thread started is joined however the run ends: a thread that cannot be started, or an exception
    // on the writing thread, ends it with its error.
    void RunThreaded() {
        maxInFlight_ = static_cast<std::size_t>(run_.Threads) * kBatchesInFlightPerThread;
        refill_ = static_cast<std::size_t>(run_.Threads);
        std::thread reader;
        std::vector<std::thread> workers;
        if (StartThreads(reader, workers)) {
            // The classifying threads find game ends for the reader while the index is made, and
            // classify once it is.
            if (std::string fault; !Guarded([&] { WriteInOrder(); }, fault) && error_.empty()) error_ = fault;
        }
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            WakeAll();
        }
        cancel_.store(true);
        if (reader.joinable()) reader.join();
        for (std::thread& worker : workers) worker.join();
        // A failure after a stop by the game callback is of a batch that was not to be written.
        if (error_.empty() && !result_.stopped) error_ = failure_;
    }

    // Starts the reader and the classifying threads; false, with the run's error, when one cannot be
    // started (those started are then the caller's to stop and join).
    bool StartThreads(std::thread& reader, std::vector<std::thread>& workers) {
        try {
            reader = std::thread([this] { ReadAll(); });
            workers.reserve(static_cast<std::size_t>(run_.Threads));
            for (int t = 0; t < run_.Threads; ++t) workers.emplace_back([this] { Classify(); });
            return true;
        } catch (const std::system_error& fault) {
            error_ = "cannot start a thread: " + fault.code().message();
        } catch (const std::bad_alloc&) {
            error_ = "out of memory";
        }
        return false;
    }

    // The calling thread's part: the index made, then each batch written in input order until the
    // run ends.
    void WriteInOrder() {
        if (!Prepared()) return;
        {
            std::lock_guard lock(mutex_);
            prepared_ = true;
            toClassify_.notify_all();
        }
        // Once the classifying threads are on their way: the writer has no batch to write yet.
        ReturnFreedMemory();

        std::uint64_t next = 0;
        for (;;) {
            std::unique_lock lock(mutex_);
            writing_ = next;
            classified_.wait_for(lock, std::chrono::duration<double>(kProgressInterval),
                                 [&] { return Ended(next) || done_.contains(next); });
            if (Ended(next)) return;
            const auto found = done_.find(next);
            if (found == done_.end()) {
                lock.unlock();
                Progress(false);
                continue;
            }
            Batch batch = std::move(found->second);
            done_.erase(found);
            lock.unlock();
            const bool written = Write(batch);
            lock.lock();
            --inFlight_;
            bytesInFlight_ -= batch.bytes;
            if (spares_.size() < kSparePieceLists) spares_.push_back(std::move(batch.spare));
            if (RoomFor(refill_)) room_.notify_one();
            lock.unlock();
            if (!written) return;
            ++next;
            Progress(false);
        }
    }

    // The run's preparation (the index), or true when it has none; its error otherwise.
    bool Prepared() {
        if (!run_.Prepare) return true;
        std::string error;
        bool ok = false;
        Guarded([&] { ok = run_.Prepare(error); }, error);
        if (!ok) error_ = error.empty() ? std::string("the index could not be loaded") : error;
        return ok;
    }

    // The memory that the preparation used and freed (an import's tables) goes back to the system
    // rather than staying with the process while the games are classified.
    static void ReturnFreedMemory() { malloc_trim(0); }

    void ReadAll() {
        std::vector<RawPiece> spare;
        for (std::uint64_t seq = 0;; ++seq) {
            {
                std::unique_lock lock(mutex_);
                if (!stopped_ && !failed_ && !RoomFor(1)) {
                    room_.wait(lock, [&] { return stopped_ || failed_ || RoomFor(refill_); });
                }
                if (stopped_ || failed_) return;
                ++inFlight_;
                if (!spares_.empty()) {
                    spare.swap(spares_.back());
                    spares_.pop_back();
                }
            }
            Batch batch;
            batch.seq = seq;
            batch.spare.swap(spare);
            spare.clear();
            std::string error;
            bool ok = false;
            Guarded([&] { ok = reader_.Next(batch, error); }, error);
            std::lock_guard lock(mutex_);
            if (!ok) {
                Fail(seq, error.empty() ? std::string("reading stopped") : error);
                return;
            }
            // A batch read at offsets takes its pieces' buffers from the thread that reads them.
            if (!batch.ranges.empty() && !batch.spare.empty()) {
                spares_.push_back(std::move(batch.spare));
                batch.spare.clear();
            }
            if (batch.pieces.empty() && batch.ranges.empty()) {
                --inFlight_;
                readDone_ = true;
                batchCount_ = seq;
                WakeAll();
                return;
            }
            bytesInFlight_ += batch.bytes;
            todo_.push_back(std::move(batch));
            toClassify_.notify_one();
        }
    }

    // A classifying thread; what it throws ends the run.
    void Classify() {
        if (std::string fault; !Guarded([&] { ClassifyBatches(); }, fault)) {
            std::lock_guard lock(mutex_);
            Fail(0, std::move(fault));
        }
    }

    void ClassifyBatches() {
        // Made once the index is, from the settings that its preparation completed.
        std::optional<GameClassifier> classifier;
        // Apart, so that neither's size changes with the other's: a string grown back fills its
        // new bytes first.
        std::string scanBuffer;
        std::string pieceBuffer;
        // The buffers of the pieces that this thread reads (of batches read at offsets), kept
        // here rather than travelling with the batches to the writer and back to the reader.
        std::vector<RawPiece> spare;
        std::optional<FrameDecoder> frameDecoder;
        for (;;) {
            Batch batch;
            std::shared_ptr<ScanTask> scan;
            std::shared_ptr<FrameTask> frame;
            {
                std::unique_lock lock(mutex_);
                toClassify_.wait(lock, [&] {
                    return stopped_ || (!failed_ && (!scans_.empty() || !frameTasks_.empty())) ||
                           (prepared_ && (failed_ || !todo_.empty() || readDone_));
                });
                if (stopped_) return;
                // The reader waits for the game ends of a chunk or for a decoded frame: they come
                // first.
                if (!failed_ && !frameTasks_.empty()) {
                    frame = std::move(frameTasks_.front());
                    frameTasks_.pop_front();
                } else if (!failed_ && !scans_.empty()) {
                    scan = std::move(scans_.front());
                    scans_.pop_front();
                } else {
                    if (todo_.empty()) return;
                    batch = std::move(todo_.front());
                    todo_.pop_front();
                    // Batches after a failure are never written.
                    if (failed_ && batch.seq >= failureSeq_) continue;
                }
            }
            if (frame) {
                if (!frameDecoder) frameDecoder.emplace();
                frameDecoder->Decode(*frame);
                std::lock_guard lock(mutex_);
                frame->done = true;
                scanned_.notify_one();
                continue;
            }
            if (scan) {
                scan->ok =
                    scan->input->FindGameEnds(scan->from, scan->to, scanBuffer, scan->ends, scan->error);
                std::lock_guard lock(mutex_);
                scan->done = true;
                scanned_.notify_one();
                continue;
            }
            const bool readHere = !batch.ranges.empty();
            if (readHere) batch.spare.swap(spare);
            if (std::string error; !ReadPieces(batch, pieceBuffer, error)) {
                std::lock_guard lock(mutex_);
                Fail(batch.seq, error);
                return;
            }
            if (!classifier) classifier.emplace(index_, settings_);
            if (!ProcessBatch(*classifier, batch, work_)) {
                std::lock_guard lock(mutex_);
                Fail(batch.seq, classifier->Fault());
                return;
            }
            if (batch.tally.LineErrors > 0) {
                std::lock_guard lock(mutex_);
                Fail(batch.seq, std::string(kDamagedIndexText));
                return;
            }
            if (readHere) spare.swap(batch.spare);
            std::lock_guard lock(mutex_);
            const std::uint64_t seq = batch.seq;
            done_.emplace(seq, std::move(batch));
            if (seq == writing_) classified_.notify_one();
        }
    }

    // Called with the mutex held. The failure of the earliest batch is the one reported: the batches
    // before it are still classified and written, so that a failure to write one of them, which is
    // earlier, is found; nothing after it is read or classified any more.
    void Fail(std::uint64_t seq, std::string message) {
        if (!failed_ || seq < failureSeq_) {
            failure_ = std::move(message);
            failureSeq_ = seq;
        }
        failed_ = true;
        WakeAll();
    }

    // Called with the mutex held: whether the reader may read so many batches more. The reader reads
    // on while there is room for one; once it waits, it waits for room for refill_ batches, so that it
    // is woken once for that many batches written rather than for each.
    bool RoomFor(std::size_t batches) const {
        return inFlight_ + batches <= maxInFlight_ && (inFlight_ == 0 || bytesInFlight_ < kMaxBytesInFlight);
    }

    // Called with the mutex held, when the run ends or reading is done: every waiting thread looks again.
    void WakeAll() {
        scanned_.notify_all();
        room_.notify_all();
        toClassify_.notify_all();
        classified_.notify_all();
    }

    // Called with the mutex held: whether the writer is done once it has written the batches before
    // next.
    bool Ended(std::uint64_t next) const {
        return stopped_ || (failed_ && next >= failureSeq_) || (readDone_ && next == batchCount_);
    }

    // The batch's games to the router, span by span, or its output whole.
    int WriteOutput(const Batch& batch) {
        if (run_.Router == nullptr) return run_.Output != nullptr ? run_.Output->Write(batch.output) : 0;
        const std::string_view output = batch.output;
        for (const OutputSpan& span : batch.spans) {
            const std::string_view bytes = output.substr(span.begin, span.end - span.begin);
            int code = 0;
            switch (span.kind) {
                case OutputSpan::Kind::Game:
                    code = run_.Router->Game(span.routed, bytes);
                    break;
                case OutputSpan::Kind::Continuation:
                    code = run_.Router->Continuation(bytes);
                    break;
                case OutputSpan::Kind::Between:
                    code = run_.Router->Between(bytes);
                    break;
            }
            if (code != 0) return code;
        }
        run_.Router->AddStats(batch.stats);
        return 0;
    }

    bool Write(const Batch& batch) {
        int code = WriteOutput(batch);
        if (code != 0) {
            error_ = "cannot write the output: " + std::string(std::strerror(code));
            return false;
        }
        if (run_.Report != nullptr) {
            code = run_.Report->Write(batch.report);
            if (code != 0) {
                error_ = "cannot write the report: " + std::string(std::strerror(code));
                return false;
            }
        }
        result_.tally.Add(batch.tally);
        if (run_.Games) {
            const std::string_view output = batch.output;
            for (std::size_t i = 0; i < batch.outcomes.size(); ++i) {
                const auto [start, end] = batch.gameBytes[i];
                if (!run_.Games(batch.outcomes[i], output.substr(start, end - start))) {
                    result_.stopped = true;
                    return false;
                }
            }
        }
        return true;
    }

    void Progress(bool final) {
        if (!run_.Progress) return;
        const Clock::time_point now = Clock::now();
        if (!final && now - lastProgress_ < std::chrono::duration<double>(kProgressInterval)) return;
        lastProgress_ = now;
        BatchProgress progress;
        progress.BytesRead = reader_.BytesConsumed();
        progress.BytesTotal = total_;
        progress.Games = result_.tally.Games;
        progress.Seconds = std::chrono::duration<double>(now - started_).count();
        progress.Final = final;
        run_.Progress(progress);
    }

    const LineIndex& index_;
    const BatchSettings& settings_;
    const BatchRun& run_;
    BatchWork work_;
    std::atomic<bool> cancel_{false};
    BatchReader reader_;
    std::optional<std::uint64_t> total_;
    Clock::time_point started_;
    Clock::time_point lastProgress_{};
    BatchResult result_;
    std::string error_;

    std::mutex mutex_;
    // Each kind of waiting thread has its own condition, so that a batch read wakes one classifying
    // thread, the batch that the writer waits for the writer, and batches written the reader once
    // there is room for refill_ of them.
    // The pieces of batches written, for the reader to fill again.
    std::vector<std::vector<RawPiece>> spares_;
    std::condition_variable room_;        // the reader: a batch may be read
    std::condition_variable toClassify_;  // the classifying threads: a batch to classify
    std::condition_variable classified_;  // the writer: a batch classified
    std::condition_variable scanned_;     // the reader: the game ends of a chunk found, a frame decoded
    std::deque<std::shared_ptr<ScanTask>> scans_;
    std::deque<std::shared_ptr<FrameTask>> frameTasks_;
    std::deque<Batch> todo_;
    std::map<std::uint64_t, Batch> done_;
    std::size_t inFlight_ = 0;
    std::size_t maxInFlight_ = 0;  // batches read and not yet written, at most
    std::size_t refill_ = 1;       // batches that a waiting reader waits room for
    std::uint64_t writing_ = 0;    // the batch that the writer waits for: the only one it is woken for
    std::size_t bytesInFlight_ = 0;
    bool readDone_ = false;
    bool prepared_ = false;  // the index is made: batches may be classified
    std::uint64_t batchCount_ = 0;
    bool stopped_ = false;  // the writer has ended: every thread stops
    bool failed_ = false;   // a batch failed: failure_ and failureSeq_ tell which
    std::string failure_;
    std::uint64_t failureSeq_ = 0;
};

}  // namespace

BatchResult RunBatch(const LineIndex& index, const BatchSettings& settings, const BatchRun& run) {
    Runner runner(index, settings, run);
    return runner.Run();
}

}  // namespace kelmarix
