// FileSystem.cpp
// Result codes are the operating system's error numbers; EIO stands in when a stream failed without
// saying why.
#include "files/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

#include "base/ByteSearch.h"
#include "base/MiscUnit.h"

namespace kelmarix {

namespace fs = std::filesystem;

namespace {

fs::path PathOf(std::string_view name) {
    return fs::path(std::string(name));
}

bool IsOrdinaryFile(std::string_view name) {
    std::error_code ec;
    return !name.empty() && fs::is_regular_file(PathOf(name), ec);
}

int LastError() {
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
        NoteRun(start, run);
        at_ += run;
        if (found == stop) continue;
        ++at_;
        if (*found == '\r') {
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
    const int result = out_.fail() ? LastError() : 0;
    out_.clear();
    return result;
}

// ---- Names ----

namespace {

// A directory-search wildcard match: '*' matches any run of characters, '?' any one character, and
// a '?' standing before a full stop or at the end of the pattern may also match nothing, so that
// "?????.txt" finds every name of up to five characters with the extension txt. A pattern ending in
// ".*" also matches a name without an extension.
// Worked out over a table of (pattern position, name position), so that a pattern full of '*' or '?'
// costs pattern length times name length and never more.
bool WildMatch(std::string_view pattern, std::string_view name) {
    const std::size_t np = pattern.size();
    const std::size_t nn = name.size();
    // matches[i * (nn + 1) + j]: pattern from i matches name from j.
    std::vector<char> matches((np + 1) * (nn + 1), 0);
    const auto at = [&](std::size_t i, std::size_t j) -> char& { return matches[i * (nn + 1) + j]; };
    at(np, nn) = 1;
    for (std::size_t i = np; i-- > 0;) {
        const char p = pattern[i];
        const std::size_t rest = pattern.find_first_not_of('?', i);
        const bool questionMayBeEmpty = rest == std::string_view::npos || pattern[rest] == '.';
        const bool onlyStarsFollow = pattern.find_first_not_of('*', i + 1) == std::string_view::npos;
        for (std::size_t j = nn + 1; j-- > 0;) {
            const bool more = j < nn;
            bool ok = false;
            if (p == '*') {
                ok = at(i + 1, j) || (more && at(i, j + 1));
            } else if (p == '?') {
                ok = (more && at(i + 1, j + 1)) || (questionMayBeEmpty && at(i + 1, j));
            } else if (p == '.' && !more && onlyStarsFollow) {
                ok = true;
            } else {
                ok = more && name[j] == p && at(i + 1, j + 1);
            }
            at(i, j) = ok ? 1 : 0;
        }
    }
    return at(0, 0) != 0;
}

bool IsOrdinaryFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

bool FileExists(std::string_view name) {
    name = name.substr(0, kMaxFileName);
    if (name.empty()) return false;
    const std::size_t slash = name.rfind('/');
    const std::string_view pattern = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (pattern.empty()) return false;
    if (pattern.find_first_of("*?") == std::string_view::npos) return IsOrdinaryFile(fs::path(name));

    const fs::path folder =
        slash == std::string_view::npos
            ? fs::path(".")
            : fs::path(std::string(slash == 0 ? name.substr(0, 1) : name.substr(0, slash)));
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        if (WildMatch(pattern, it->path().filename().string()) && IsOrdinaryFile(it->path())) return true;
    }
    return false;
}

int DeleteFile(std::string_view name) {
    name = name.substr(0, kMaxFileName);
    if (name.empty()) return ENOENT;
    const fs::path path{std::string(name)};
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return ENOENT;
    if (fs::is_directory(status)) return EISDIR;
    if (!fs::remove(path, ec)) return ec ? ec.value() : ENOENT;
    return 0;
}

}  // namespace kelmarix
