// Compressed.h
// gzip and zstd forms of test data, made with the libraries that the streaming reader decodes with,
// and zstd frames among skippable frames as pzstd and the seekable format write them.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelmarix::testing {

inline std::string Gzip(std::string_view bytes) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // Room for the whole result, since the single deflate call with Z_FINISH must reach
    // Z_STREAM_END.
    std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer to the bytes written, so no zero bytes trail the stream.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::string Zstd(std::string_view bytes) {
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    // Returns either the compressed size or an error code in the same number, hence the check
    // before resize.
    const std::size_t size = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3);
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(size);
    return out;
}

// A skippable zstd frame: its magic number (50 to 5F, then 2A 4D 18), its size and its bytes.
inline std::string SkippableFrame(unsigned char first, std::string_view bytes) {
    std::string frame = {static_cast<char>(first), '\x2a', '\x4d', '\x18'};
    for (int shift = 0; shift < 32; shift += 8) frame += static_cast<char>((bytes.size() >> shift) & 0xff);
    return frame.append(bytes);
}

// Four bytes of a number, least significant first.
inline std::string Little32(std::uint32_t n) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((n >> shift) & 0xff);
    return bytes;
}

// zstd frames as pzstd writes them, each after a skippable frame that gives its size.
inline std::string Pzstd(const std::vector<std::string>& parts) {
    std::string file;
    for (const std::string& part : parts) {
        const std::string frame = Zstd(part);
        file += SkippableFrame(0x50, Little32(static_cast<std::uint32_t>(frame.size()))) + frame;
    }
    return file;
}

// zstd frames in the seekable format: the frames, then a seek table in a skippable frame (5E) with
// each frame's compressed and decompressed sizes, the count of frames, a descriptor and its magic.
inline std::string SeekableZstd(const std::vector<std::string>& parts) {
    std::string file;
    std::string table;
    for (const std::string& part : parts) {
        const std::string frame = Zstd(part);
        file += frame;
        table += Little32(static_cast<std::uint32_t>(frame.size())) +
                 Little32(static_cast<std::uint32_t>(part.size()));
    }
    table += Little32(static_cast<std::uint32_t>(parts.size())) + '\0' + Little32(0x8F92EAB1);
    return file + SkippableFrame(0x5e, table);
}

}  // namespace kelmarix::testing
