// MoveToken.cpp
#include "chess/MoveToken.h"

#include <algorithm>

namespace kelmarix {

// Positions count from 1, and length_ + 1 appends; inserting into a full token drops its last
// character.
void MoveToken::Insert(int pos, char c) {
    if (pos < 1 || pos > length_ + 1 || pos > kTokenCapacity) return;
    const int newLength = std::min(length_ + 1, kTokenCapacity);
    // Runs from the end down so that no character is overwritten before it is copied.
    for (int i = newLength - 1; i > pos - 1; --i) chars_[i] = chars_[i - 1];
    chars_[pos - 1] = c;
    length_ = static_cast<uint8_t>(newLength);
}

void MoveToken::Delete(int pos) {
    if (pos < 1 || pos > length_) return;
    for (int i = pos - 1; i < length_ - 1; ++i) chars_[i] = chars_[i + 1];
    --length_;
}

// Positions start at 1, which leaves 0 free for "not found".
int MoveToken::Find(std::string_view text) const {
    const std::size_t at = View().find(text);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

void MoveToken::Replace(int pos, int count, std::string_view text) {
    // Each Delete closes the gap, so the same pos removes the next character; past the end it does
    // nothing.
    for (int i = 0; i < count; ++i) Delete(pos);
    for (std::size_t i = 0; i < text.size(); ++i) Insert(pos + static_cast<int>(i), text[i]);
}

}  // namespace kelmarix
