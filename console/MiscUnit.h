// MiscUnit.h
// The text and file helpers shared by the whole program. Texts are std::string in memory, but each
// routine keeps the limits of a length-prefixed text: at most 255 characters unless a field gives a
// smaller capacity. Positions count from 1 where a routine takes or returns one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/Console.h"

namespace kelmarix {

inline constexpr std::size_t kMaxText = 255;      // characters of a text
inline constexpr std::size_t kMaxFileName = 63;   // characters of a file name
inline constexpr std::size_t kMaxShortText = 31;  // prefixes, masks, extension lists

// ---- Texts ----
void AppendText(std::string& s, std::string_view t);
void AppendChar(std::string& s, char c);
void TrimLeftBlanks(std::string& s);
void TrimRightBlanks(std::string& s);
bool IsTidy(std::string_view s);
// Tabs become blanks, leading and trailing blanks go, each run of blanks becomes one blank.
void TidyText(std::string& s);
std::string Tidied(std::string_view s);
int WordCount(std::string_view s);
std::string WordAt(std::string_view s, int n);
int CharPosFrom(char c, int start, std::string_view s);
int CountChar(char c, std::string_view s);
void UpperAscii(std::string& s);
bool CollapseBlanks(std::string& s);
void CleanUpper(std::string& s);
bool ReplaceFirst(std::string_view r, std::string_view p, std::string& s);
bool IsDigit(char c);
bool AllDigits(std::string_view s);
bool StartsWith(std::string_view prefix, std::string_view s);
// Mask letters: ? any, A upper, a lower, N/n digit, X/x letter or digit, E/e the sample's character.
// Any other letter ends the run with "Logic 2337 bad mask".
bool MatchMask(Console& console, std::string_view sample, std::string_view mask, std::string_view s);
// The same without a console: a mask letter outside the list gives BadMask, the fault kBadMaskText.
enum class MaskMatch { No, Yes, BadMask };
inline constexpr std::string_view kBadMaskText = "Logic 2337 bad mask";
MaskMatch MatchMaskValue(std::string_view sample, std::string_view mask, std::string_view s);
std::string RepeatChar(char c, int n);
void SetLengthFill(std::string& s, int n, char fill = ' ');
int32_t ToIntOrZero(std::string_view s);
std::string ZeroFillNumber(int16_t v, int width);

// ---- Zero-terminated texts (long lines: whole games, index lines) ----
// Held in a std::string whose content ends at the first zero byte, or at its end. A routine that
// changes one leaves the string holding just the new content.
void TidyZText(std::string& z);
// The same rule on a buffer of the given length, in place without allocating; writes the end marker
// behind the result and returns its length.
int TidyZText(char* z, int length);
std::string SliceZText(std::string_view z, int from, int to);
std::string ZTextToText(std::string_view z, int n);
// Without a second buffer a longer replacement ends the run with "pgmr err 2846; 2nd nil".
bool ReplaceInZText(Console& console, std::string_view r, std::string_view p, std::string& z,
                    std::string* second);

// ---- Files ----
// Directory search for an ordinary file; wildcards * and ? match as in a directory search.
bool FileExists(std::string_view name);
// True when the file exists or can be created (then it is created, closed and deleted again).
bool CanCreate(Console& console, std::string_view name, bool& existed);
// 0 when the file was deleted, otherwise a non-zero result code.
int DeleteFile(std::string_view name);
// extensions: a list of three-letter groups ("txtpgn"); a length not a multiple of 3 ends the run
// with "Logic MiscUnit 397".
std::string AddDefaultExtension(Console& console, std::string_view name, std::string_view extensions);
// Waits n tenths of a second (its absolute value), letting other programs run.
void Pause(int tenths);

}  // namespace kelmarix
