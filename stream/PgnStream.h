// PgnStream.h
// The streaming PGN reader of the batch classifier. InputStream gives the bytes of a file or of
// standard input, plain or compressed with gzip or zstd (recognised by their first bytes, whatever the
// name; a file that begins as another compressed format does is refused). GameSplitter cuts them into games
// where the game file reader cuts them: a game is its run of non-empty lines up to and including its
// terminator line, lines ending in LF, CR LF or a CR alone. Unlike the game file reader it keeps every byte
// as it was read, so that a game can be written back exactly, and it sets no limit on the number or the
// length of games. A game longer than the splitter's limit is handed on in parts, which are not classified,
// so the memory of the reader is bounded by that limit (what a classification takes beside it: see RunBatch).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmarix {

inline constexpr std::string_view kStandardInputName = "-";
inline constexpr std::size_t kStreamBlockBytes = std::size_t{256} << 10;  // read from the input at a time
inline constexpr std::size_t kTakeBufferBytes = 4 * kStreamBlockBytes;  // a piece this long takes the buffer
inline constexpr std::size_t kMaxStreamedGameBytes = std::size_t{64} << 20;
// Room beyond a long piece's bytes, so that the tag lines that its classification adds in place fit.
inline constexpr std::size_t kPieceRoomBytes = std::size_t{64} << 10;

// Unreadable: a compressed format that is not decoded (bzip2, xz, lzma, lz4, lzip, lzop, compress, 7z,
// zip); reading such an input is an error.
enum class Compression { None, Gzip, Zstd, Unreadable };

// The compression that the first bytes of a file announce (gzip: 1F 8B; zstd: 28 B5 2F FD, or a
// skippable frame, 5x 2A 4D 18, before the frames).
Compression DetectCompression(std::string_view firstBytes);
// The name of that compression ("gzip", "zstd", "bzip2", ...); empty for None.
std::string_view CompressionName(std::string_view firstBytes);

// The size of the named ordinary file ("-": of standard input, when it is one); nothing otherwise.
std::optional<std::uint64_t> InputSize(std::string_view name);

// True when the named file is a regular file that can be opened for reading; else false with the
// reason. For files that are read by name, perhaps more than once (masters), unlike the inputs.
bool CheckReadable(const std::string& name, std::string& error);

class StreamDecoder;  // gzip or zstd

// ---- Decoding zstd frames on several threads ----
// A zstd frame of at most kMaxParallelFrameBytes decoded can be decoded whole on any thread. The
// stream cuts the frames from its input and hands them on ahead of use, then gives their decoded
// bytes in order, so that it reads what the single decoder reads. A frame whose header gives a larger
// size, and a frame whose whole decoding fails (corrupt, or of unknown size and larger), is decoded by
// the stream itself, so that the bytes before a fault and the fault's message are the single
// decoder's.
inline constexpr std::size_t kMaxParallelFrameBytes = std::size_t{32} << 20;
inline constexpr std::size_t kFramesAheadBytes = std::size_t{128} << 20;  // decoded, handed on, not read

struct FrameTask {
    std::string compressed;       // one frame
    bool sizeKnown = true;        // from the frame's header
    std::size_t contentSize = 0;  // that size; else the most it may decode to
    std::size_t expectedBytes = 0;
    std::string decoded;
    bool ok = false;    // decoded whole (to contentSize bytes, when known)
    bool done = false;  // under the lock of the queue
};

// Decodes frames, reusing its context from one frame to the next.
class FrameDecoder {
  public:
    FrameDecoder();
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;
    void Decode(FrameTask& task);

  private:
    void* context_;  // ZSTD_DCtx
};

// Decodes frames on other threads: Submit hands one on, Wait returns once it is done (false when the
// run stops first).
class FrameQueue {
  public:
    virtual ~FrameQueue() = default;
    virtual void Submit(std::shared_ptr<FrameTask> task) = 0;
    virtual bool Wait(FrameTask& task) = 0;
};

// The decoded bytes of one input.
class InputStream {
  public:
    InputStream();
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // A flag that, once set, makes a read that waits for input give up with an error.
    void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }
    // Has zstd frames decoded by the queue, at most ahead of them handed on before they are read.
    void UseFrames(FrameQueue* frames, std::size_t ahead) {
        frames_ = frames;
        framesAhead_ = ahead < 1 ? 1 : ahead;
    }
    // Opens the named file, or standard input for "-"; with an open descriptor (which stays the
    // caller's), reads that instead of opening the name again. False with a one-line error naming the
    // file.
    bool Open(std::string_view name, std::string& error, int openFd = -1);
    // Reads the bytes given (plain, or compressed as a file may be) instead of a file; name is the
    // input's name in messages.
    void OpenBytes(std::string_view bytes, std::string_view name);
    // Appends decoded bytes to out, at most maxBytes of them and at least one. False at the end of the
    // input, and on an error, which is then set.
    bool Read(std::string& out, std::size_t maxBytes, std::string& error);
    // The bytes taken from the file so far (for a compressed input, compressed bytes).
    std::uint64_t BytesConsumed() const { return consumed_; }
    // The bytes that Read has still to give, when that is known: for an uncompressed regular file
    // or bytes given, as they are now; nothing otherwise.
    std::optional<std::uint64_t> KnownBytesLeft() const;
    Compression GetCompression() const { return compression_; }
    // The file's name, or "standard input".
    const std::string& Name() const { return name_; }

  private:
    // Reads more raw bytes behind the unread ones; false at the end of the file or on an error.
    bool FillRaw(std::string& error);
    // Appends at most count bytes read from the file to into; false at the end of the file or on an
    // error.
    bool ReadRaw(std::string& into, std::size_t count, std::string& error);
    bool ReadPlain(std::string& out, std::size_t maxBytes, std::string& error);
    // Sets the compression and its decoder from the first raw bytes.
    void StartDecoder();
    // Reads with the decoder; 2 when a frame ended without giving bytes and the frames that follow
    // may go to the queue, else 1 or 0 as Read returns true or false.
    int ReadDecoded(std::string& out, std::size_t maxBytes, std::string& error);
    // Reads decoded frames of the queue; false at the end of the input, on an error (then set), and
    // when the next frame is for the decoder (streamNext_ then set).
    bool ReadFrames(std::string& out, std::size_t maxBytes, std::string& error);
    // Hands on the whole frames that follow, until the frames ahead are enough or the next frame is
    // for the decoder. False on an error.
    bool HandOnFrames(std::string& error);
    // The frames handed on and not yet read go back before the raw bytes, for the decoder.
    void TakeBackFrames(const std::shared_ptr<FrameTask>& first);
    std::string StoppedError() const;

  public:
    // Reads the open descriptor of a plain file (which stays the caller's) with positioned reads from
    // offset on, leaving its file position alone.
    bool OpenAt(int fd, std::string_view name, std::uint64_t offset, std::string& error);

  private:
    int fd_ = -1;
    bool ownsFd_ = false;
    bool inMemory_ = false;
    bool positioned_ = false;  // read with pread from position_
    std::uint64_t position_ = 0;
    const std::atomic<bool>* cancel_ = nullptr;
    bool rawEnded_ = false;
    std::string name_;
    std::string raw_;  // raw bytes read and not yet decoded, from rawAt_
    std::size_t rawAt_ = 0;
    std::uint64_t consumed_ = 0;
    Compression compression_ = Compression::None;
    std::string_view format_;  // the compression's name
    std::unique_ptr<StreamDecoder> decoder_;
    FrameQueue* frames_ = nullptr;
    std::size_t framesAhead_ = 1;
    std::deque<std::shared_ptr<FrameTask>> pendingFrames_;  // handed on, in input order
    std::size_t pendingBytes_ = 0;                          // their decoded size
    std::shared_ptr<FrameTask> frame_;                      // being read, from frameAt_
    std::size_t frameAt_ = 0;
    bool streamNext_ = false;  // the frame at rawAt_ is for the decoder
};

enum class PieceKind {
    Game,           // a game up to and including its terminator line
    NotTerminated,  // the input ended after text that no terminator line closed
    Between,        // empty lines after the last game, or a long run of them between games
    LongGameStart,  // the first part of a game longer than the splitter's limit
    LongGameRest,   // a further part of it; the last ends with its terminator line
};

// One piece of an input: its bytes as read, following on from the piece before. The empty lines
// before a game belong to the game's piece.
struct RawPiece {
    PieceKind kind = PieceKind::Game;
    std::string bytes;
};

// True for the kinds that begin a game of their own (and so take a game number).
bool StartsGame(PieceKind kind);

class GameSplitter {
  public:
    explicit GameSplitter(InputStream& input, std::size_t maxGameBytes = kMaxStreamedGameBytes);
    // A splitter that goes on from a game end: the input begins at a multiple of kStreamBlockBytes
    // of the whole input, and the first skip bytes of it (less than a block) are not handed on. It
    // then cuts the rest as a splitter reading the whole input would.
    GameSplitter(InputStream& input, std::size_t maxGameBytes, std::size_t skip);

    // The next piece of the input. False at its end, and on an error, which is then set.
    bool Next(RawPiece& piece, std::string& error);

  private:
    // Appends a block of the input to the buffer; false at the end of the input or on an error.
    bool Refill(std::string& error);
    // When a whole line lies in the buffer from scan_ on: true, with the position after its line end
    // and whether it is a terminator line (and the piece's text noted).
    bool WholeLine(const char* data, std::size_t size, std::size_t& end, bool& terminator);
    // Ends the line read byte by byte; true when it was a terminator line.
    bool EndLine();
    void Emit(PieceKind kind, std::size_t end, RawPiece& piece);

    InputStream& input_;
    std::size_t maxGameBytes_;
    std::size_t skip_ = 0;  // bytes at the start of the input that belong to no piece
    std::string buffer_;
    std::size_t start_ = 0;  // where the piece being read begins in buffer_
    std::size_t scan_ = 0;   // how far buffer_ has been read
    bool ended_ = false;     // the input has been read to its end
    bool inLongGame_ = false;
    bool pieceHasText_ = false;
    // The line being read: whether it has a byte, a non-blank byte, and its last word so far (its
    // first kMaxWord bytes: a longer word is never a terminator).
    static constexpr int kMaxWord = 8;
    bool lineOpen_ = false;
    bool lineHasText_ = false;
    bool inWord_ = false;
    int wordLength_ = 0;
    char word_[kMaxWord] = {};
};

// ---- Cutting a regular file on several threads ----
// A regular, uncompressed file is cut at the same places by finding its game ends chunk by chunk, each
// chunk on any thread, and then making the pieces from the ends in order. Whether a line is a
// terminator line depends on the line alone, and where a line ends on the bytes around its line end,
// so the ends found in a chunk do not depend on the chunks before it. The only cut that depends on
// more is that of a piece over the splitter's limit; from such a piece on, a GameSplitter cuts the rest.

inline constexpr std::size_t kScanChunkBytes = std::size_t{256} << 10;  // the part of a file scanned at once

// A regular file read at offsets, from any thread.
class SeekableInput {
  public:
    // Opens the named file, or uses the open descriptor (which stays the caller's). False when it is
    // not a regular file, is compressed or cannot be read: it is then to be read as a stream. The
    // input begins at the descriptor's file position.
    bool Open(std::string_view name, int openFd);
    ~SeekableInput();
    SeekableInput() = default;
    SeekableInput(const SeekableInput&) = delete;
    SeekableInput& operator=(const SeekableInput&) = delete;

    std::uint64_t Size() const { return size_; }
    int Descriptor() const { return fd_; }
    // The position in the file where the input begins.
    std::uint64_t Base() const { return base_; }
    const std::string& Name() const { return name_; }
    // Reads count bytes from offset (of the input) to out; false with a one-line error.
    bool ReadAt(std::uint64_t offset, std::size_t count, char* out, std::string& error) const;
    // Appends to ends, in order, the offset after the line end of each terminator line whose line end
    // begins in [from, to); buffer is a scratch buffer. False with a one-line error.
    bool FindGameEnds(std::uint64_t from, std::uint64_t to, std::string& buffer,
                      std::vector<std::uint64_t>& ends, std::string& error) const;

  private:
    // Whether the line whose content ends at contentEnd (with the bytes [windowBase, ...) of window at
    // hand) is a terminator line, reading further back when the window does not reach its last word.
    bool EndsGame(std::string_view window, std::uint64_t windowBase, std::uint64_t contentEnd, bool& ends,
                  std::string& error) const;

    int fd_ = -1;
    bool ownsFd_ = false;
    std::uint64_t base_ = 0;
    std::uint64_t size_ = 0;
    std::string name_;
};

// Where a piece of a file lies, and what it is.
struct PieceRange {
    PieceKind kind = PieceKind::Game;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// Makes the pieces of a file from its game ends, given in order, as GameSplitter cuts them.
class PieceCutter {
  public:
    PieceCutter(const SeekableInput& input, std::size_t maxGameBytes = kMaxStreamedGameBytes)
        : input_(input), maxGameBytes_(maxGameBytes) {}
    // The piece that ends at the next game end. False when that piece is over the limit: the rest of
    // the input, from Next(), is then to be cut by GameSplitter (see StreamFrom).
    bool Add(std::uint64_t end, PieceRange& piece);
    // After the last game end: the piece after it, if any (found is then true). False as for Add, or
    // on an error, which is then set.
    bool Finish(PieceRange& piece, bool& found, std::string& error);
    // Where the next piece begins.
    std::uint64_t Next() const { return start_; }

  private:
    const SeekableInput& input_;
    std::size_t maxGameBytes_;
    std::uint64_t start_ = 0;
};

// A stream of the input from the block in which offset lies, and a splitter over it that begins at
// offset, as the single splitter would go on from there.
struct StreamedRest {
    InputStream stream;
    std::unique_ptr<GameSplitter> splitter;
};
bool StreamFrom(const SeekableInput& input, std::uint64_t offset, std::size_t maxGameBytes,
                StreamedRest& rest, std::string& error);

}  // namespace kelmarix
