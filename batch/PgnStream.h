// PgnStream.h
// The streaming PGN reader of the batch classifier. InputStream gives the bytes of a file or of
// standard input, plain or compressed with gzip or zstd (recognised by their first bytes, whatever the
// name). GameSplitter cuts them into games where the game file reader cuts them: a game is its run of
// non-empty lines up to and including its terminator line, lines ending in LF, CR LF or a CR alone.
// Unlike the game file reader it keeps every byte as it was read, so that a game can be written back
// exactly, and it sets no limit on the number or the length of games. A game longer than the
// splitter's limit is handed on in parts, which are not classified, so the memory of the reader is
// bounded by that limit (what a classification takes beside it: see RunBatch).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelmarix {

inline constexpr std::string_view kStandardInputName = "-";
inline constexpr std::size_t kStreamBlockBytes = std::size_t{256} << 10;  // read from the input at a time
inline constexpr std::size_t kTakeBufferBytes = 4 * kStreamBlockBytes;  // a piece this long takes the buffer
inline constexpr std::size_t kMaxStreamedGameBytes = std::size_t{64} << 20;

enum class Compression { None, Gzip, Zstd };

// The compression that the first bytes of a file announce (gzip: 1F 8B; zstd: 28 B5 2F FD).
Compression DetectCompression(std::string_view firstBytes);

// The size of the named ordinary file ("-": of standard input, when it is one); nothing otherwise.
std::optional<std::uint64_t> InputSize(std::string_view name);

// True when the named file is a regular file that can be opened for reading; else false with the
// reason. For files that are read by name, perhaps more than once (masters), unlike the inputs.
bool CheckReadable(const std::string& name, std::string& error);

class StreamDecoder;  // gzip or zstd

// The decoded bytes of one input.
class InputStream {
  public:
    InputStream();
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // A flag that, once set, makes a read that waits for input give up with an error.
    void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }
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
    Compression GetCompression() const { return compression_; }
    // The file's name, or "standard input".
    const std::string& Name() const { return name_; }

  private:
    // Reads more raw bytes behind the unread ones; false at the end of the file or on an error.
    bool FillRaw(std::string& error);
    bool ReadPlain(std::string& out, std::size_t maxBytes, std::string& error);

    int fd_ = -1;
    bool ownsFd_ = false;
    bool inMemory_ = false;
    const std::atomic<bool>* cancel_ = nullptr;
    bool rawEnded_ = false;
    std::string name_;
    std::string raw_;  // raw bytes read and not yet decoded, from rawAt_
    std::size_t rawAt_ = 0;
    std::uint64_t consumed_ = 0;
    Compression compression_ = Compression::None;
    std::unique_ptr<StreamDecoder> decoder_;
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
    std::string buffer_;
    std::size_t start_ = 0;  // where the piece being read begins in buffer_
    std::size_t scan_ = 0;   // how far buffer_ has been read
    bool ended_ = false;     // the input has been read to its end
    bool inLongGame_ = false;
    std::size_t lfAt_ = std::string::npos;  // the next LF in buffer_
    bool noLineFeed_ = false;               // none from scan_ to the end of buffer_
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

}  // namespace kelmarix
