// ByteSearch.h
// Searches of a byte, of either of two bytes, and of a text, for the short stretches that a game's
// lines and tag values are: 16 bytes compared at a time in the caller's code, where a call of memchr
// costs more than the search itself. Each has a twin that compares byte by byte (the tests and a fuzz
// target hold them to one another and to the standard searches).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelmarix {

// The first byte c in [from, end), or end; byte by byte.
inline const char* FindByteByBytes(const char* from, const char* end, char c) {
    while (from != end && *from != c) ++from;
    return from;
}

// The first byte that is a or b in [from, end), or end; byte by byte.
inline const char* FindEitherByteByBytes(const char* from, const char* end, char a, char b) {
    while (from != end && *from != a && *from != b) ++from;
    return from;
}

// The first byte c in [from, end), or end.
inline const char* FindByte(const char* from, const char* end, char c) {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    for (; end - from >= 16; from += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
        if (hits != 0) return from + std::countr_zero(hits);
    }
#endif
    return FindByteByBytes(from, end, c);
}

// The first byte that is a or b in [from, end), or end.
inline const char* FindEitherByte(const char* from, const char* end, char a, char b) {
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(a);
    const __m128i second = _mm_set1_epi8(b);
    for (; end - from >= 16; from += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const unsigned hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, first), _mm_cmpeq_epi8(block, second))));
        if (hits != 0) return from + std::countr_zero(hits);
    }
#endif
    return FindEitherByteByBytes(from, end, a, b);
}

// text.find(c, from), by FindByte.
inline std::size_t FindByteIn(std::string_view text, char c, std::size_t from = 0) {
    if (from >= text.size()) return std::string_view::npos;
    const char* const end = text.data() + text.size();
    const char* const at = FindByte(text.data() + from, end, c);
    return at == end ? std::string_view::npos : static_cast<std::size_t>(at - text.data());
}

// text.find(pattern, from) for a pattern that is not empty: its first byte found by FindByte, the
// rest compared there.
inline std::size_t FindTextIn(std::string_view text, std::string_view pattern, std::size_t from = 0) {
    if (pattern.empty()) return from <= text.size() ? from : std::string_view::npos;
    if (pattern.size() > text.size()) return std::string_view::npos;
    const std::size_t last = text.size() - pattern.size();  // the last place the pattern may begin
    const char* const data = text.data();
    const char* const stop = data + last + 1;
    for (const char* at = data + std::min(from, last + 1); at < stop; ++at) {
        at = FindByte(at, stop, pattern.front());
        if (at == stop) break;
        // Patterns are short (tag prefixes): compared a byte at a time, most places differing at once.
        std::size_t k = 1;
        while (k < pattern.size() && at[k] == pattern[k]) ++k;
        if (k == pattern.size()) return static_cast<std::size_t>(at - data);
    }
    return std::string_view::npos;
}

}  // namespace kelmarix
