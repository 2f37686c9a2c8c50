// FileSystem.cpp
// Result codes are the operating system's error numbers; EIO stands in when a stream failed without
// saying why.
#include "console/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "console/ByteSearch.h"

namespace kelmarix {

namespace fs = std::filesystem;

namespace {

// Reads, writes and renames files through standard streams and std::filesystem, and reports
// failure as an empty result, false or an error number. The functions that read first ask whether
// the name is a regular file, so a folder, device or FIFO is refused before a stream is opened on
// it. In the line reader, Fill loads a block, ReadLine cuts lines out of it, and NoteRun records
// each line's full length and last characters. Code that writes clears errno beforehand and looks
// at it afterwards, because a stream tells only that it failed.
fs::path PathOf(std::string_view name) {
    return fs::path(std::string(name));
}

bool IsOrdinaryFile(std::string_view name) {
    std::error_code ec;
    return !name.empty() && fs::is_regular_file(PathOf(name), ec);
}

int LastError() {
    // Callers take 0 as success, so a failure that left errno at 0 must still give a non-zero
    // code.
    return errno != 0 ? errno : EIO;
}

}  // namespace

std::optional<std::string> ReadFileBytes(std::string_view name) {
    if (!IsOrdinaryFile(name)) return std::nullopt;
    std::ifstream in(PathOf(name), std::ios::binary);
    if (!in) return std::nullopt;
    // Read by blocks; the size the file has now is only a hint, since it may still grow or shrink.
    std::string bytes;
    std::error_code ec;
    if (const std::uintmax_t size = fs::file_size(PathOf(name), ec); !ec) bytes.reserve(size);
    constexpr std::size_t kBlock = 64 * 1024;
    std::string block(kBlock, '\0');
    while (in.read(block.data(), kBlock), in.gcount() > 0) bytes.append(block.data(), in.gcount());
    // Reaching the end sets eofbit and failbit, which is the normal way out of the loop. Only
    // badbit means a read error, and then the partial bytes are dropped.
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool CanOpenForReading(std::string_view name) {
    if (!IsOrdinaryFile(name)) return false;
    std::ifstream in(PathOf(name), std::ios::binary);
    return in.is_open();
}

std::optional<std::uintmax_t> FileSizeOf(std::string_view name) {
    if (!IsOrdinaryFile(name)) return std::nullopt;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(PathOf(name), ec);
    if (ec) return std::nullopt;
    return size;
}

int WriteFileBytes(std::string_view name, std::string_view bytes) {
    errno = 0;
    std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
    if (!out) return LastError();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may reach the system only at close, so the stream is tested after it; a full
    // disk can first show here.
    out.close();
    return out.fail() ? LastError() : 0;
}

int RenameFile(std::string_view from, std::string_view to) {
    std::error_code ec;
    fs::rename(PathOf(from), PathOf(to), ec);
    return ec ? ec.value() : 0;
}

// ---- TextLineReader ----

bool TextLineReader::Open(std::string_view name) {
    Close();
    if (!IsOrdinaryFile(name)) return false;
    in_.open(PathOf(name), std::ios::binary);
    return in_.is_open();
}

bool TextLineReader::Fill() {
    constexpr std::size_t kBlockBytes = 1 << 16;
    if (block_.size() != kBlockBytes) block_.resize(kBlockBytes);
    // The new block overwrites the old one, so callers come here only when at_ has reached end_.
    // Both are zeroed first, so that a closed file also looks like an empty buffer.
    at_ = 0;
    end_ = 0;
    if (!in_.is_open()) return false;
    end_ = static_cast<std::size_t>(
        in_.rdbuf()->sgetn(block_.data(), static_cast<std::streamsize>(kBlockBytes)));
    return end_ > 0;
}

void TextLineReader::NoteRun(const char* start, std::size_t run) {
    lineLength_ += run;
    if (run >= kLineTailChars) {
        std::copy_n(start + run - kLineTailChars, kLineTailChars, tail_);
        tailLength_ = kLineTailChars;
        return;
    }
    // Keeps just enough of the old tail to fill 16 characters. With 10 held and a run of 9, keep
    // is min(10, 7) = 7: the last 7 move to the front and the 9 follow.
    const std::size_t keep = std::min(tailLength_, kLineTailChars - run);
    std::copy(tail_ + tailLength_ - keep, tail_ + tailLength_, tail_);
    std::copy_n(start, run, tail_ + keep);
    tailLength_ = keep + run;
}

bool TextLineReader::ReadLine(std::string& line, std::size_t maxChars) {
    line.clear();
    lineLength_ = 0;
    keptLength_ = 0;
    tailLength_ = 0;
    // Tested before the loop so that a final line end does not produce an extra empty line: "a"
    // and "a\n" both give one line.
    if (AtEnd()) return false;
    // The file is read a block at a time; characters past maxChars are skipped as they come, so
    // that a line without end costs no memory. A line ends at LF, at CR LF, or at a CR alone.
    for (;;) {
        if (at_ == end_ && !Fill()) break;
        const char* start = block_.data() + at_;
        const char* stop = block_.data() + end_;
        const char* found = FindEitherByte(start, stop, '\n', '\r');
        const std::size_t run = static_cast<std::size_t>(found - start);
        if (line.size() < maxChars) line.append(start, std::min(run, maxChars - line.size()));
        // Gets the whole run even when the line kept only part of it; LineWasCut depends on the
        // difference.
        NoteRun(start, run);
        at_ += run;
        if (found == stop) continue;
        ++at_;
        if (*found == '\r') {
            // A CR may be the last byte of a block with its LF first in the next. Without this
            // refill, that LF would be read as another, empty line.
            if (at_ == end_ && !Fill()) break;
            if (block_[at_] == '\n') ++at_;
        }
        break;
    }
    keptLength_ = line.size();
    return true;
}

bool TextLineReader::AtEnd() {
    if (at_ < end_) return false;
    return !Fill();
}

void TextLineReader::Close() {
    if (in_.is_open()) in_.close();
    in_.clear();
    // Without this reset, ReadLine would go on handing out buffered bytes of the closed file.
    at_ = 0;
    end_ = 0;
}

// ---- TextFileWriter ----

int TextFileWriter::Open(std::string_view name, Mode mode) {
    if (out_.is_open()) Close();
    out_.clear();
    errno = 0;
    const std::ios::openmode how =
        std::ios::binary | (mode == Mode::Append ? std::ios::app : std::ios::trunc);
    out_.open(PathOf(name), how);
    return out_.is_open() ? 0 : LastError();
}

int TextFileWriter::Write(std::string_view text) {
    if (!out_.is_open()) return EBADF;
    errno = 0;
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    return out_.fail() ? LastError() : 0;
}

int TextFileWriter::WriteLine(std::string_view text) {
    const int result = Write(text);
    return result != 0 ? result : Write("\r\n");
}

int TextFileWriter::Close() {
    if (!out_.is_open()) return 0;
    errno = 0;
    out_.close();
    // Taken before clear() wipes the failure state. A Write that returned 0 may only have filled
    // the buffer, so this result matters too.
    const int result = out_.fail() ? LastError() : 0;
    out_.clear();
    return result;
}

}  // namespace kelmarix
