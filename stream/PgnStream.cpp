// PgnStream.cpp
#include "stream/PgnStream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "base/ByteSearch.h"
#include "files/FileTarget.h"
#include "pgn/GameFile.h"

namespace kelmarix {
namespace {

constexpr std::string_view kGzipMagic = "\x1f\x8b";

// The first bytes of each compressed format, and its name; the byte at range, when there is one, may
// be any from low to high. A zstd file may begin with a skippable frame (as pzstd and the seekable
// format write them), whose magic number is 50 to 5F then 2A 4D 18; the decoder passes over such
// frames. The formats that are not read are recognised so that their bytes are not taken for a PGN
// text.
struct CompressionMagic {
    std::string_view magic;
    Compression compression;
    std::string_view name;
    std::size_t range = std::string_view::npos;
    unsigned char low = 0;
    unsigned char high = 0;
};
constexpr CompressionMagic kCompressionMagics[] = {
    {kGzipMagic, Compression::Gzip, "gzip"},
    {"\x28\xb5\x2f\xfd", Compression::Zstd, "zstd"},
    {"\x50\x2a\x4d\x18", Compression::Zstd, "zstd", 0, 0x50, 0x5f},
    {"BZh91AY&SY", Compression::Unreadable, "bzip2", 3, '1', '9'},
    {"BZh9\x17\x72\x45\x38\x50\x90", Compression::Unreadable, "bzip2", 3, '1', '9'},
    {std::string_view("\xfd"
                      "7zXZ\0",
                      6),
     Compression::Unreadable, "xz"},
    {std::string_view("\x5d\0\0", 3), Compression::Unreadable, "lzma"},
    {"\x04\x22\x4d\x18", Compression::Unreadable, "lz4"},
    {"\x02\x21\x4c\x18", Compression::Unreadable, "lz4"},
    {"LZIP", Compression::Unreadable, "lzip"},
    {std::string_view("\x89LZO\0\r\n\x1a\n", 9), Compression::Unreadable, "lzop"},
    {"\x1f\x9d", Compression::Unreadable, "compress"},
    {"7z\xbc\xaf\x27\x1c", Compression::Unreadable, "7z"},
    {"PK\x03\x04", Compression::Unreadable, "zip"},
};
constexpr std::size_t kMagicBytes = 10;  // the longest magic

bool BeginsWith(std::string_view bytes, const CompressionMagic& format) {
    if (bytes.size() < format.magic.size()) return false;
    for (std::size_t i = 0; i < format.magic.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (i == format.range ? byte < format.low || byte > format.high : bytes[i] != format.magic[i])
            return false;
    }
    return true;
}

const CompressionMagic* FindCompression(std::string_view firstBytes) {
    for (const CompressionMagic& format : kCompressionMagics) {
        if (BeginsWith(firstBytes, format)) return &format;
    }
    return nullptr;
}
constexpr int kCancelPollMilliseconds = 100;

std::string SystemError(int code) {
    return std::strerror(code);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsLineEndByte(char c) {
    return c == '\n' || c == '\r';
}

// The longest word kept of a line read byte by byte: a longer word is never a terminator.
constexpr std::size_t kMaxLastWord = 8;

enum class LastWord { None, Terminator, Other, Unknown };

// The bytes that end one of the result spellings: a line whose last word ends otherwise is no
// terminator line.
constexpr std::array<bool, 256> kResultEnds = [] {
    std::array<bool, 256> table{};
    for (const std::string_view spelling : ResultSpellings)
        table[static_cast<unsigned char>(spelling.back())] = true;
    return table;
}();

// The last word of the line whose content ends at contentEnd: looked for back over blanks, then over
// the word, not before lower. The line begins at lower when lowerStartsLine, or else after the CR or
// LF before it; Unknown when the bytes from lower do not reach far enough back to tell.
LastWord LastWordOf(const char* data, std::size_t lower, std::size_t contentEnd, bool lowerStartsLine) {
    std::size_t i = contentEnd;
    while (i > lower && IsBlank(data[i - 1])) --i;
    if (i == lower) return lowerStartsLine ? LastWord::None : LastWord::Unknown;
    if (IsLineEndByte(data[i - 1])) return LastWord::None;
    if (!kResultEnds[static_cast<unsigned char>(data[i - 1])]) return LastWord::Other;
    const std::size_t wordEnd = i;
    while (i > lower && !IsBlank(data[i - 1]) && !IsLineEndByte(data[i - 1]) && wordEnd - i <= kMaxLastWord)
        --i;
    if (wordEnd - i > kMaxLastWord) return LastWord::Other;
    if (i == lower && !lowerStartsLine) return LastWord::Unknown;
    int terminatorLength = 0;
    return IsTerminatorLine(std::string_view(data + i, wordEnd - i), terminatorLength) ? LastWord::Terminator
                                                                                       : LastWord::Other;
}

}  // namespace

Compression DetectCompression(std::string_view firstBytes) {
    const CompressionMagic* format = FindCompression(firstBytes);
    return format != nullptr ? format->compression : Compression::None;
}

std::string_view CompressionName(std::string_view firstBytes) {
    const CompressionMagic* format = FindCompression(firstBytes);
    return format != nullptr ? format->name : std::string_view();
}

std::optional<std::uint64_t> InputSize(std::string_view name) {
    struct stat info {};
    const int result =
        name == kStandardInputName ? ::fstat(STDIN_FILENO, &info) : ::stat(std::string(name).c_str(), &info);
    if (result != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool CheckReadable(const std::string& name, std::string& error) {
    // Files checked here are read again by name: a FIFO or a device would give its data to this open
    // only, or keep it waiting for a writer, so it is refused without being opened.
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        error = "cannot read " + name + ": not a regular file";
        return false;
    }
    int fd = -1;
    if (const int code = OpenForReading(name, fd); code != 0) {
        error = (code == EISDIR ? "cannot read " : "cannot open ") + name + ": " + std::strerror(code);
        return false;
    }
    ::close(fd);
    return true;
}

bool StartsGame(PieceKind kind) {
    return kind == PieceKind::Game || kind == PieceKind::NotTerminated || kind == PieceKind::LongGameStart;
}

// ---- InputStream ----

// The decoder of a compressed input: turns raw bytes into decoded bytes.
class StreamDecoder {
  public:
    virtual ~StreamDecoder() = default;
    // Decodes from in (advancing it) into room bytes at out; produced receives the count. False on
    // corrupt data, with error set.
    virtual bool Decode(std::string_view& in, char* out, std::size_t room, std::size_t& produced,
                        std::string& error) = 0;
    // True when the data decoded so far ends at the end of a complete stream.
    virtual bool AtStreamEnd() const = 0;
};

namespace {

// gzip data, possibly several members one after the other (as concatenated .gz files are).
class GzipDecoder : public StreamDecoder {
  public:
    GzipDecoder() { ok_ = inflateInit2(&z_, 16 + MAX_WBITS) == Z_OK; }
    ~GzipDecoder() override { inflateEnd(&z_); }

    bool Decode(std::string_view& in, char* out, std::size_t room, std::size_t& produced,
                std::string& error) override {
        produced = 0;
        if (!ok_) {
            error = "cannot start the gzip decoder";
            return false;
        }
        if (memberEnded_) {
            // Another member must follow; anything else after a member is not gzip data.
            if (!in.starts_with(kGzipMagic.substr(0, std::min(in.size(), kGzipMagic.size())))) {
                error = "not gzip data after the end of a gzip member";
                return false;
            }
            if (in.size() < kGzipMagic.size()) return true;  // the second byte is still to come
            inflateReset(&z_);
            memberEnded_ = false;
        }
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z_.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), UINT32_MAX));
        z_.next_out = reinterpret_cast<Bytef*>(out);
        z_.avail_out = static_cast<uInt>(std::min<std::size_t>(room, UINT32_MAX));
        const int result = inflate(&z_, Z_NO_FLUSH);
        in.remove_prefix(reinterpret_cast<const char*>(z_.next_in) - in.data());
        produced = reinterpret_cast<char*>(z_.next_out) - out;
        if (result == Z_STREAM_END) {
            memberEnded_ = true;
            return true;
        }
        if (result == Z_OK || result == Z_BUF_ERROR) return true;
        error =
            std::string("corrupt gzip data") + (z_.msg != nullptr ? std::string(" (") + z_.msg + ")" : "");
        return false;
    }
    bool AtStreamEnd() const override { return memberEnded_; }

  private:
    z_stream z_{};
    bool ok_ = false;
    bool memberEnded_ = false;
};

// zstd data, possibly several frames.
class ZstdDecoder : public StreamDecoder {
  public:
    ZstdDecoder() : context_(ZSTD_createDStream()) {}
    ~ZstdDecoder() override { ZSTD_freeDStream(context_); }

    bool Decode(std::string_view& in, char* out, std::size_t room, std::size_t& produced,
                std::string& error) override {
        produced = 0;
        if (context_ == nullptr) {
            error = "cannot start the zstd decoder";
            return false;
        }
        ZSTD_inBuffer input{in.data(), in.size(), 0};
        ZSTD_outBuffer output{out, room, 0};
        const std::size_t result = ZSTD_decompressStream(context_, &output, &input);
        in.remove_prefix(input.pos);
        produced = output.pos;
        if (ZSTD_isError(result)) {
            error = std::string("corrupt zstd data (") + ZSTD_getErrorName(result) + ")";
            return false;
        }
        // 0: a frame is complete and its data all given out.
        frameEnded_ = result == 0;
        return true;
    }
    bool AtStreamEnd() const override { return frameEnded_; }

  private:
    ZSTD_DStream* context_;
    bool frameEnded_ = true;
};

}  // namespace

InputStream::InputStream() = default;

InputStream::~InputStream() {
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

bool InputStream::Open(std::string_view name, std::string& error, int openFd) {
    if (name == kStandardInputName) {
        fd_ = STDIN_FILENO;
        ownsFd_ = false;
        name_ = "standard input";
    } else if (openFd >= 0) {
        fd_ = openFd;
        ownsFd_ = false;
        name_ = std::string(name);
    } else {
        name_ = std::string(name);
        fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error = "cannot open " + name_ + ": " + SystemError(errno);
            return false;
        }
        ownsFd_ = true;
        struct stat info {};
        if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
            error = "cannot read " + name_ + ": " + SystemError(EISDIR);
            return false;
        }
    }
    // The first bytes tell the compression; a pipe may give them one at a time.
    while (raw_.size() < kMagicBytes && !rawEnded_) {
        if (!FillRaw(error)) {
            if (!error.empty()) return false;
        }
    }
    StartDecoder();
    return true;
}

bool InputStream::OpenAt(int fd, std::string_view name, std::uint64_t offset, std::string& error) {
    fd_ = fd;
    ownsFd_ = false;
    positioned_ = true;
    position_ = offset;
    name_ = std::string(name);
    compression_ = Compression::None;
    error.clear();
    return true;
}

void InputStream::OpenBytes(std::string_view bytes, std::string_view name) {
    name_ = std::string(name);
    raw_.assign(bytes);
    rawAt_ = 0;
    rawEnded_ = true;
    inMemory_ = true;
    consumed_ = raw_.size();
    StartDecoder();
}

void InputStream::StartDecoder() {
    compression_ = DetectCompression(raw_);
    format_ = CompressionName(raw_);
    if (compression_ == Compression::Gzip) decoder_ = std::make_unique<GzipDecoder>();
    if (compression_ == Compression::Zstd) decoder_ = std::make_unique<ZstdDecoder>();
}

bool InputStream::FillRaw(std::string& error) {
    if (rawEnded_) return false;
    if (rawAt_ > 0) {
        raw_.erase(0, rawAt_);
        rawAt_ = 0;
    }
    return ReadRaw(raw_, kStreamBlockBytes, error);
}

namespace {

constexpr std::size_t kMinReadRoom = 4096;  // room below which a read grows the buffer

}  // namespace

bool InputStream::ReadRaw(std::string& into, std::size_t count, std::string& error) {
    // With a cancel flag, a wait for input (a pipe, a terminal) looks at it every tenth of a second.
    while (cancel_ != nullptr) {
        if (cancel_->load()) {
            error = StoppedError();
            return false;
        }
        pollfd wait{fd_, POLLIN, 0};
        if (::poll(&wait, 1, kCancelPollMilliseconds) != 0) break;
    }
    const std::size_t old = into.size();
    // A buffer with room reserved for a long piece is filled within that room: growing it for a
    // whole block near the end of the input would hold the piece twice while it moves.
    const std::size_t room = into.capacity() - old;
    if (count > room && room >= kMinReadRoom) count = room;
    into.resize(old + count);
    ssize_t got = 0;
    do {
        got = positioned_ ? ::pread(fd_, into.data() + old, count, static_cast<off_t>(position_))
                          : ::read(fd_, into.data() + old, count);
    } while (got < 0 && errno == EINTR);
    if (got > 0) position_ += static_cast<std::uint64_t>(got);
    if (got < 0) {
        const int code = errno;
        into.resize(old);
        error = "cannot read " + name_ + ": " + SystemError(code);
        return false;
    }
    into.resize(old + static_cast<std::size_t>(got));
    consumed_ += static_cast<std::uint64_t>(got);
    if (got == 0) rawEnded_ = true;
    return got > 0;
}

std::optional<std::uint64_t> InputStream::KnownBytesLeft() const {
    if (decoder_) return std::nullopt;
    const std::uint64_t held = raw_.size() - rawAt_;
    if (inMemory_ || rawEnded_) return held;
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const off_t at = positioned_ ? static_cast<off_t>(position_) : ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return std::nullopt;
    return held + (info.st_size > at ? static_cast<std::uint64_t>(info.st_size - at) : 0);
}

bool InputStream::ReadPlain(std::string& out, std::size_t maxBytes, std::string& error) {
    // Once the bytes read ahead (the first ones, looked at for a compression's mark) are taken, the
    // input is read straight into out rather than through raw_.
    if (rawAt_ == raw_.size()) {
        raw_.clear();
        rawAt_ = 0;
        if (rawEnded_) return false;
        return ReadRaw(out, std::min(maxBytes, kStreamBlockBytes), error);
    }
    const std::size_t take = std::min(maxBytes, raw_.size() - rawAt_);
    out.append(raw_, rawAt_, take);
    rawAt_ += take;
    return true;
}

std::string InputStream::StoppedError() const {
    return "reading " + name_ + " stopped";
}

bool InputStream::Read(std::string& out, std::size_t maxBytes, std::string& error) {
    error.clear();
    if ((fd_ < 0 && !inMemory_) || maxBytes == 0) return false;
    if (compression_ == Compression::Unreadable) {
        error = name_ + ": " + std::string(format_) +
                " data, which is not read (only plain, gzip and zstd files are)";
        return false;
    }
    if (!decoder_) return ReadPlain(out, maxBytes, error);
    const bool byFrames = frames_ != nullptr && compression_ == Compression::Zstd;
    for (;;) {
        // The frames handed on are read before the one for the decoder.
        if (byFrames && (!streamNext_ || frame_ || !pendingFrames_.empty())) {
            if (ReadFrames(out, maxBytes, error)) return true;
            if (!error.empty() || !streamNext_) return false;
        }
        const int read = ReadDecoded(out, maxBytes, error);
        if (read != 2) return read == 1;
    }
}

int InputStream::ReadDecoded(std::string& out, std::size_t maxBytes, std::string& error) {
    const std::size_t old = out.size();
    out.resize(old + maxBytes);
    const auto fail = [&](std::string message) {
        out.resize(old);
        if (error.empty()) error = name_ + ": " + message;
        return 0;
    };
    for (;;) {
        if (rawAt_ == raw_.size() && !FillRaw(error)) {
            if (!error.empty() || !decoder_->AtStreamEnd()) return fail("the compressed data ends early");
            out.resize(old);
            return 0;
        }
        std::string_view in(raw_.data() + rawAt_, raw_.size() - rawAt_);
        const std::size_t before = in.size();
        std::size_t produced = 0;
        std::string reason;
        if (!decoder_->Decode(in, out.data() + old, maxBytes, produced, reason)) return fail(reason);
        rawAt_ += before - in.size();
        // At a frame's end the frames that follow may go to the queue again.
        const bool backToFrames = streamNext_ && decoder_->AtStreamEnd();
        if (backToFrames) streamNext_ = false;
        if (produced > 0) {
            out.resize(old + produced);
            return 1;
        }
        if (backToFrames) {
            out.resize(old);
            return 2;
        }
        // Neither taken nor given: the decoder needs more input than is at hand.
        if (before == in.size() && !FillRaw(error)) {
            return fail(decoder_->AtStreamEnd() ? "the data after the compressed data is not compressed"
                                                : "the compressed data ends early");
        }
    }
}

namespace {

constexpr std::size_t kFrameHeaderMaxBytes = 18;
constexpr std::uint32_t kSkippableMagicMask = 0xfffffff0;
constexpr std::uint32_t kSkippableMagic = 0x184d2a50;

std::uint32_t Little32At(const char* at) {
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(at[i]);
    return n;
}

}  // namespace

bool InputStream::HandOnFrames(std::string& error) {
    while (!streamNext_ && pendingFrames_.size() < framesAhead_ && pendingBytes_ < kFramesAheadBytes) {
        while (raw_.size() - rawAt_ < kFrameHeaderMaxBytes && !rawEnded_) {
            if (!FillRaw(error) && !error.empty()) return false;
        }
        if (rawAt_ == raw_.size()) return true;
        std::size_t available = raw_.size() - rawAt_;
        const char* at = raw_.data() + rawAt_;
        // The most compressed bytes that the frame can take: beyond them it is not read here.
        std::uint64_t contentSize = 0;
        bool sizeKnown = true;
        std::uint64_t bound = 0;
        const bool skippable = available >= 8 && (Little32At(at) & kSkippableMagicMask) == kSkippableMagic;
        if (skippable) {
            bound = 8 + std::uint64_t{Little32At(at + 4)};
        } else {
            const unsigned long long size = ZSTD_getFrameContentSize(at, available);
            sizeKnown = size != ZSTD_CONTENTSIZE_UNKNOWN;
            if (size == ZSTD_CONTENTSIZE_ERROR || (sizeKnown && size > kMaxParallelFrameBytes)) {
                streamNext_ = true;
                return true;
            }
            contentSize = sizeKnown ? size : kMaxParallelFrameBytes;
            bound = ZSTD_compressBound(static_cast<std::size_t>(contentSize)) + kFrameHeaderMaxBytes + 4;
        }
        if (skippable && bound > kMaxParallelFrameBytes) {
            streamNext_ = true;
            return true;
        }
        std::size_t frameSize = 0;
        for (;;) {
            frameSize = ZSTD_findFrameCompressedSize(at, available);
            if (!ZSTD_isError(frameSize)) break;
            if (rawEnded_ || available >= bound) {
                streamNext_ = true;
                return true;
            }
            if (!FillRaw(error) && !error.empty()) return false;
            available = raw_.size() - rawAt_;
            at = raw_.data() + rawAt_;
        }
        rawAt_ += frameSize;
        if (skippable) continue;
        auto task = std::make_shared<FrameTask>();
        task->compressed.assign(at, frameSize);
        task->sizeKnown = sizeKnown;
        task->contentSize = static_cast<std::size_t>(contentSize);
        // A frame of unknown size is taken as of a few times its compressed size.
        task->expectedBytes = sizeKnown ? task->contentSize : std::min(task->contentSize, 4 * frameSize);
        pendingBytes_ += task->expectedBytes;
        pendingFrames_.push_back(task);
        frames_->Submit(std::move(task));
    }
    return true;
}

void InputStream::TakeBackFrames(const std::shared_ptr<FrameTask>& first) {
    std::string raw = first->compressed;
    for (const std::shared_ptr<FrameTask>& task : pendingFrames_) raw += task->compressed;
    raw.append(raw_, rawAt_, std::string::npos);
    raw_.swap(raw);
    rawAt_ = 0;
    pendingFrames_.clear();
    pendingBytes_ = 0;
    streamNext_ = true;
}

bool InputStream::ReadFrames(std::string& out, std::size_t maxBytes, std::string& error) {
    for (;;) {
        if (frame_) {
            if (frameAt_ < frame_->decoded.size()) {
                const std::size_t take = std::min(maxBytes, frame_->decoded.size() - frameAt_);
                out.append(frame_->decoded, frameAt_, take);
                frameAt_ += take;
                return true;
            }
            frame_.reset();
        }
        if (!HandOnFrames(error)) return false;
        if (pendingFrames_.empty()) return false;
        std::shared_ptr<FrameTask> task = std::move(pendingFrames_.front());
        pendingFrames_.pop_front();
        pendingBytes_ -= task->expectedBytes;
        if (!frames_->Wait(*task)) {
            error = StoppedError();
            return false;
        }
        if (!task->ok) {
            TakeBackFrames(task);
            return false;
        }
        std::string().swap(task->compressed);
        frame_ = std::move(task);
        frameAt_ = 0;
    }
}

FrameDecoder::FrameDecoder() : context_(ZSTD_createDCtx()) {}

FrameDecoder::~FrameDecoder() {
    ZSTD_freeDCtx(static_cast<ZSTD_DCtx*>(context_));
}

void FrameDecoder::Decode(FrameTask& task) {
    task.ok = false;
    auto* context = static_cast<ZSTD_DCtx*>(context_);
    if (context == nullptr) return;
    if (task.sizeKnown) {
        task.decoded.resize(task.contentSize);
        const std::size_t result = ZSTD_decompressDCtx(context, task.decoded.data(), task.decoded.size(),
                                                       task.compressed.data(), task.compressed.size());
        task.ok = !ZSTD_isError(result) && result == task.contentSize;
        return;
    }
    // Of unknown size: decoded into a buffer that grows up to the limit, contentSize.
    ZSTD_DCtx_reset(context, ZSTD_reset_session_only);
    task.decoded.resize(std::min(task.contentSize, std::max<std::size_t>(4 * task.compressed.size(), 4096)));
    ZSTD_inBuffer in{task.compressed.data(), task.compressed.size(), 0};
    ZSTD_outBuffer out{task.decoded.data(), task.decoded.size(), 0};
    for (;;) {
        const std::size_t result = ZSTD_decompressStream(context, &out, &in);
        if (ZSTD_isError(result)) return;
        if (result == 0) break;  // the frame is complete and all given out
        if (out.pos < out.size) {
            if (in.pos == in.size) return;  // the frame ends early
            continue;
        }
        if (task.decoded.size() >= task.contentSize) return;  // over the limit
        task.decoded.resize(std::min(task.contentSize, 2 * task.decoded.size()));
        out.dst = task.decoded.data();
        out.size = task.decoded.size();
    }
    task.decoded.resize(out.pos);
    task.ok = in.pos == in.size;
}

// ---- GameSplitter ----

GameSplitter::GameSplitter(InputStream& input, std::size_t maxGameBytes)
    : input_(input), maxGameBytes_(maxGameBytes) {}

GameSplitter::GameSplitter(InputStream& input, std::size_t maxGameBytes, std::size_t skip)
    : input_(input), maxGameBytes_(maxGameBytes), skip_(skip) {}

bool GameSplitter::Refill(std::string& error) {
    // The bytes of earlier pieces go once they are half the buffer, so that a long piece is not moved
    // again and again.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        scan_ -= start_;
        start_ = 0;
    }
    // A long piece takes the room that it can come to at once (what the rest of the input can add
    // to it, when that is known, and at most the limit), rather than growing step by step, each step
    // holding the bytes twice while they move. Room not yet filled is not yet memory of the process.
    if (scan_ - start_ >= kStreamBlockBytes && buffer_.size() + kStreamBlockBytes > buffer_.capacity()) {
        const std::uint64_t limit = maxGameBytes_ + kStreamBlockBytes;
        const std::uint64_t room = std::min(input_.KnownBytesLeft().value_or(limit), limit);
        buffer_.reserve(buffer_.size() + static_cast<std::size_t>(room) + kPieceRoomBytes);
    }
    if (!input_.Read(buffer_, kStreamBlockBytes, error)) {
        ended_ = true;
        return false;
    }
    if (skip_ > 0) {
        start_ = scan_ = std::min(skip_, buffer_.size());
        skip_ -= start_;
    }
    return true;
}

bool GameSplitter::EndLine() {
    static_assert(static_cast<std::size_t>(kMaxWord) == kMaxLastWord);
    bool terminator = false;
    if (lineHasText_) {
        pieceHasText_ = true;
        int terminatorLength = 0;
        // The last word of the tidied line is the last run of non-blank bytes of the line as read.
        terminator = IsTerminatorLine(std::string_view(word_, static_cast<std::size_t>(wordLength_)),
                                      terminatorLength);
    }
    lineOpen_ = false;
    lineHasText_ = false;
    inWord_ = false;
    wordLength_ = 0;
    return terminator;
}

void GameSplitter::Emit(PieceKind kind, std::size_t end, RawPiece& piece) {
    piece.kind = kind;
    if (end - start_ < kTakeBufferBytes) {
        piece.bytes.assign(buffer_, start_, end - start_);
        start_ = end;
        return;
    }
    // A piece of many blocks takes the buffer itself rather than a copy of it, so that a long game is
    // held once; the bytes after it begin the new buffer.
    std::string rest = buffer_.substr(end);
    buffer_.resize(end);
    buffer_.erase(0, start_);
    piece.bytes.swap(buffer_);
    buffer_.swap(rest);
    scan_ -= end;
    start_ = 0;
}

bool GameSplitter::WholeLine(const char* data, std::size_t size, std::size_t& end, bool& terminator) {
    // The line's end is its first CR or LF; a CR that is the buffer's last byte may be the first half
    // of a CR LF, and a line whose end is not in the buffer is read on byte by byte.
    const char* const lineEnd = FindEitherByte(data + scan_, data + size, '\n', '\r');
    if (lineEnd == data + size) return false;
    const std::size_t contentEnd = static_cast<std::size_t>(lineEnd - data);
    if (*lineEnd == '\r') {
        if (contentEnd + 1 == size) return false;
        end = contentEnd + (data[contentEnd + 1] == '\n' ? 2 : 1);
    } else {
        end = contentEnd + 1;
    }
    const LastWord word = LastWordOf(data, scan_, contentEnd, true);
    if (word != LastWord::None) pieceHasText_ = true;
    terminator = word == LastWord::Terminator;
    return true;
}

bool GameSplitter::Next(RawPiece& piece, std::string& error) {
    error.clear();
    for (;;) {
        const char* data = buffer_.data();
        const std::size_t size = buffer_.size();
        while (scan_ < size) {
            // A whole line at hand is taken at once; a line cut by the end of the buffer is read on
            // byte by byte below.
            std::size_t end = 0;
            bool terminator = false;
            if (!lineOpen_ && WholeLine(data, size, end, terminator)) {
                scan_ = end;
                if (terminator) {
                    Emit(inLongGame_ ? PieceKind::LongGameRest : PieceKind::Game, scan_, piece);
                    inLongGame_ = false;
                    pieceHasText_ = false;
                    return true;
                }
                continue;
            }
            const char c = data[scan_];
            if (c == '\n' || c == '\r') {
                // Whether a CR is followed by LF can only be told once the next byte is at hand.
                if (c == '\r' && scan_ + 1 == size && !ended_) break;
                scan_ += (c == '\r' && scan_ + 1 < size && data[scan_ + 1] == '\n') ? 2 : 1;
                if (EndLine()) {
                    Emit(inLongGame_ ? PieceKind::LongGameRest : PieceKind::Game, scan_, piece);
                    inLongGame_ = false;
                    pieceHasText_ = false;
                    return true;
                }
                continue;
            }
            ++scan_;
            lineOpen_ = true;
            if (c == ' ' || c == '\t') {
                inWord_ = false;
                continue;
            }
            if (!inWord_) {
                inWord_ = true;
                wordLength_ = 0;
            }
            if (wordLength_ < kMaxWord) word_[wordLength_++] = c;
            lineHasText_ = true;
        }

        if (ended_ && scan_ == size) {
            // The last line may lack its line end.
            if (lineOpen_ && EndLine()) {
                Emit(inLongGame_ ? PieceKind::LongGameRest : PieceKind::Game, scan_, piece);
                inLongGame_ = false;
                pieceHasText_ = false;
                return true;
            }
            if (start_ == size) return false;
            const PieceKind kind = inLongGame_     ? PieceKind::LongGameRest
                                   : pieceHasText_ ? PieceKind::NotTerminated
                                                   : PieceKind::Between;
            Emit(kind, size, piece);
            inLongGame_ = false;
            pieceHasText_ = false;
            return true;
        }

        // A piece over the limit is handed on in parts, so that memory stays bounded.
        if (scan_ - start_ >= maxGameBytes_ && scan_ > start_) {
            if (pieceHasText_ || lineHasText_ || inLongGame_) {
                Emit(inLongGame_ ? PieceKind::LongGameRest : PieceKind::LongGameStart, scan_, piece);
                inLongGame_ = true;
            } else {
                Emit(PieceKind::Between, scan_, piece);
            }
            return true;
        }

        if (!Refill(error) && !error.empty()) return false;
    }
}

// ---- Cutting a regular file on several threads ----

namespace {

// Bytes before a chunk read with it, so that the last word of a line ending in the chunk is usually
// at hand; a line with a longer run of blanks at its end is read further back.
constexpr std::size_t kScanLookBack = 4096;
constexpr std::size_t kFirstReadBack = std::size_t{64} << 10;

}  // namespace

SeekableInput::~SeekableInput() {
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

bool SeekableInput::Open(std::string_view name, int openFd) {
    if (name == kStandardInputName) return false;
    name_ = std::string(name);
    if (openFd >= 0) {
        fd_ = openFd;
    } else {
        fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return false;
        ownsFd_ = true;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const off_t base = ::lseek(fd_, 0, SEEK_CUR);
    if (base < 0 || base > info.st_size) return false;
    base_ = static_cast<std::uint64_t>(base);
    size_ = static_cast<std::uint64_t>(info.st_size) - base_;
    char magic[kMagicBytes] = {};
    const std::size_t first = static_cast<std::size_t>(std::min<std::uint64_t>(size_, kMagicBytes));
    std::string error;
    if (!ReadAt(0, first, magic, error)) return false;
    return DetectCompression(std::string_view(magic, first)) == Compression::None;
}

bool SeekableInput::ReadAt(std::uint64_t offset, std::size_t count, char* out, std::string& error) const {
    while (count > 0) {
        const ssize_t got = ::pread(fd_, out, count, static_cast<off_t>(base_ + offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read " + name_ + ": " + SystemError(errno);
            return false;
        }
        if (got == 0) {
            error = "cannot read " + name_ + ": the file became shorter while it was read";
            return false;
        }
        out += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool SeekableInput::EndsGame(std::string_view window, std::uint64_t windowBase, std::uint64_t contentEnd,
                             bool& ends, std::string& error) const {
    LastWord word =
        LastWordOf(window.data(), 0, static_cast<std::size_t>(contentEnd - windowBase), windowBase == 0);
    std::string further;
    for (std::size_t back = kFirstReadBack; word == LastWord::Unknown; back *= 2) {
        const std::uint64_t from = contentEnd > back ? contentEnd - back : 0;
        further.resize(static_cast<std::size_t>(contentEnd - from));
        if (!ReadAt(from, further.size(), further.data(), error)) return false;
        word = LastWordOf(further.data(), 0, further.size(), from == 0);
    }
    ends = word == LastWord::Terminator;
    return true;
}

bool SeekableInput::FindGameEnds(std::uint64_t from, std::uint64_t to, std::string& buffer,
                                 std::vector<std::uint64_t>& ends, std::string& error) const {
    to = std::min(to, size_);
    if (from >= to) return true;
    // The chunk, a byte after it (a CR's LF), and bytes before it for the lines that begin there.
    const std::uint64_t windowBase = from > kScanLookBack ? from - kScanLookBack : 0;
    const std::uint64_t windowEnd = std::min(size_, to + 1);
    buffer.resize(static_cast<std::size_t>(windowEnd - windowBase));
    if (!ReadAt(windowBase, buffer.size(), buffer.data(), error)) return false;
    const std::string_view window = buffer;
    const char* data = buffer.data();
    const std::size_t first = static_cast<std::size_t>(from - windowBase);
    const std::size_t last = static_cast<std::size_t>(to - windowBase);
    const auto find = [&](char c, std::size_t at) {
        const void* found = std::memchr(data + at, c, last - at);
        return found == nullptr ? last : static_cast<std::size_t>(static_cast<const char*>(found) - data);
    };
    std::size_t lf = find('\n', first);
    std::size_t cr = find('\r', first);
    while (lf < last || cr < last) {
        std::size_t at = 0;
        std::size_t end = 0;
        if (cr < lf) {
            at = cr;
            end = at + 1 < window.size() && data[at + 1] == '\n' ? at + 2 : at + 1;
            cr = find('\r', at + 1);
        } else {
            at = lf;
            lf = find('\n', at + 1);
            if (at > 0 && data[at - 1] == '\r') continue;  // the LF of a CR LF
            end = at + 1;
        }
        bool terminator = false;
        if (!EndsGame(window, windowBase, windowBase + at, terminator, error)) return false;
        if (terminator) ends.push_back(windowBase + end);
    }
    // The last line of the input may lack its line end.
    if (to == size_ && !IsLineEndByte(data[last - 1])) {
        bool terminator = false;
        if (!EndsGame(window, windowBase, size_, terminator, error)) return false;
        if (terminator) ends.push_back(size_);
    }
    return true;
}

bool PieceCutter::Add(std::uint64_t end, PieceRange& piece) {
    if (end - start_ >= maxGameBytes_) return false;
    piece = {PieceKind::Game, start_, end};
    start_ = end;
    return true;
}

bool PieceCutter::Finish(PieceRange& piece, bool& found, std::string& error) {
    found = false;
    error.clear();
    const std::uint64_t size = input_.Size();
    if (start_ == size) return true;
    if (size - start_ >= maxGameBytes_) return false;
    std::string tail(static_cast<std::size_t>(size - start_), '\0');
    if (!input_.ReadAt(start_, tail.size(), tail.data(), error)) return false;
    const bool text = tail.find_first_not_of(" \t\r\n") != std::string::npos;
    piece = {text ? PieceKind::NotTerminated : PieceKind::Between, start_, size};
    start_ = size;
    found = true;
    return true;
}

bool StreamFrom(const SeekableInput& input, std::uint64_t offset, std::size_t maxGameBytes,
                StreamedRest& rest, std::string& error) {
    const std::uint64_t block = offset - offset % kStreamBlockBytes;
    if (!rest.stream.OpenAt(input.Descriptor(), input.Name(), input.Base() + block, error)) return false;
    rest.splitter =
        std::make_unique<GameSplitter>(rest.stream, maxGameBytes, static_cast<std::size_t>(offset - block));
    return true;
}

}  // namespace kelmarix
