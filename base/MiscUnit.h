// MiscUnit.h
// The text helpers shared by the whole program. Texts are std::string in memory, but each
// routine keeps the limits of a length-prefixed text: at most 255 characters unless a field gives a
// smaller capacity. Positions count from 1 where a routine takes or returns one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
// A mask letter outside the list gives BadMask, the fault kBadMaskText.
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
// The content of a zero-terminated text: up to its first zero byte, or all of it.
std::string_view ZContent(std::string_view z);
void TidyZText(std::string& z);
// The same rule on a buffer of the given length, in place without allocating; writes the end marker
// behind the result and returns its length.
int TidyZText(char* z, int length);
std::string SliceZText(std::string_view z, int from, int to);
std::string ZTextToText(std::string_view z, int n);

// Waits n tenths of a second (its absolute value), letting other programs run.
void Pause(int tenths);

}  // namespace kelmarix
