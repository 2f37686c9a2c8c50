// MoveToken.h
// A move token: a length-prefixed text of at most 8 characters, held inline so that the rewrites of a
// token need no heap. Positions count from 1; a position beyond the length reads as '\0'. Every edit
// keeps the token within 8 characters: an insertion into a full token drops the last character.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelmarix {

inline constexpr int kTokenCapacity = 8;

class MoveToken {
  public:
    MoveToken() = default;
    // Keeps the first 8 characters of the text. A short loop: tokens are a few characters long.
    explicit MoveToken(std::string_view text)
        : length_(static_cast<uint8_t>(
              text.size() < std::size_t{kTokenCapacity} ? text.size() : std::size_t{kTokenCapacity})) {
        for (int i = 0; i < length_; ++i) chars_[i] = text[i];
    }

    int Length() const { return length_; }
    bool Empty() const { return length_ == 0; }
    // The character at a 1-based position, '\0' outside 1..Length().
    char At(int pos) const { return pos >= 1 && pos <= length_ ? chars_[pos - 1] : '\0'; }
    std::string_view View() const { return std::string_view(chars_.data(), length_); }
    std::string Str() const { return std::string(View()); }

    // Inserts c before position pos (pos = Length() + 1 appends); characters pushed past the 8th
    // are dropped.
    void Insert(int pos, char c);
    void Append(char c) { Insert(length_ + 1, c); }
    // Deletes the character at pos; nothing when pos is outside 1..Length().
    void Delete(int pos);
    // 1-based position of the first occurrence of text, 0 when absent.
    int Find(std::string_view text) const;
    // Replaces count characters at pos by text, keeping the token within 8 characters.
    void Replace(int pos, int count, std::string_view text);

    bool operator==(const MoveToken& other) const { return View() == other.View(); }

  private:
    uint8_t length_ = 0;
    std::array<char, kTokenCapacity> chars_{};
};

}  // namespace kelmarix
