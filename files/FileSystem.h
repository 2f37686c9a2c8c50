// FileSystem.h
// The small file layer between the program and the operating system. Names are used as given,
// relative to the working folder. Each operation reports by its result; a non-zero result code is
// what CheckIO turns into an I/O error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace kelmarix {

// The whole file as bytes; nothing when it cannot be opened or is not an ordinary file.
std::optional<std::string> ReadFileBytes(std::string_view name);
// True when the name is an ordinary file that opens for reading (it is opened and closed again).
bool CanOpenForReading(std::string_view name);
// Size in bytes of an ordinary file; nothing when it does not exist or is not an ordinary file.
std::optional<std::uintmax_t> FileSizeOf(std::string_view name);
// Creates or replaces the file with the given bytes; 0 on success, else a non-zero result code.
int WriteFileBytes(std::string_view name, std::string_view bytes);
// Renames (replacing an existing target); 0 on success, else a non-zero result code.
int RenameFile(std::string_view from, std::string_view to);

// Reads a text file line by line. Lines end with LF, CR LF or a CR alone; a line longer than
// the given buffer keeps its first characters and the rest of the line is skipped.
class TextLineReader {
  public:
    bool Open(std::string_view name);  // false when the file cannot be opened or is not a file
    // Reads the next line into line (at most maxChars characters); false at end of file.
    bool ReadLine(std::string& line, std::size_t maxChars);
    // Whether the last line read was longer than its maxChars, and its last characters (at most
    // kLineTailChars), which are kept also when the line was cut, so that its true end can be told.
    bool LineWasCut() const { return lineLength_ > keptLength_; }
    std::string_view LineTail() const { return std::string_view(tail_, tailLength_); }
    bool AtEnd();
    void Close();

    static constexpr std::size_t kLineTailChars = 16;

  private:
    // Refills the block buffer; false when the file has no more bytes.
    bool Fill();
    // Notes a run of the line's characters, for its length and LineTail.
    void NoteRun(const char* start, std::size_t run);

    std::ifstream in_;
    std::string block_;  // bytes read ahead from the file
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    std::size_t lineLength_ = 0;  // of the last line read, whole
    std::size_t keptLength_ = 0;  // ... and as kept
    char tail_[kLineTailChars] = {};
    std::size_t tailLength_ = 0;
};

// Writes a text file; lines end with CR LF.
class TextFileWriter {
  public:
    enum class Mode { Rewrite, Append };
    // 0 on success, else a non-zero result code.
    int Open(std::string_view name, Mode mode);
    int Write(std::string_view text);
    int WriteLine(std::string_view text);  // text, then CR LF
    int Close();
    bool IsOpen() const { return out_.is_open(); }

  private:
    std::ofstream out_;
};

// Directory search for an ordinary file; wildcards * and ? match as in a directory search.
bool FileExists(std::string_view name);
// 0 when the file was deleted, otherwise a non-zero result code.
int DeleteFile(std::string_view name);

}  // namespace kelmarix
