// Walking and writing PNG chunks.
#include "picture/png_chunks.h"

#include <zlib.h>

#include <cstring>

#include "common/failure.h"

namespace tesmar {

// Splits a PNG in memory into chunks and appends new ones, with big-endian numbers going through
// readBe32 and putBe32. The chunks pngChunks returns are views into the caller's bytes, which must
// outlive them.
uint32_t readBe32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

void putBe32(std::vector<uint8_t>& out, uint32_t value) {
    out.insert(out.end(), {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
}

std::vector<PngChunk> pngChunks(std::span<const uint8_t> png) {
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), signature, 8) != 0) fail(Problem::invalidPng);
    std::vector<PngChunk> chunks;
    size_t at = 8;
    for (;;) {
        // The 12 bytes are a chunk's length, type and CRC. at never passes the end, so the
        // subtraction cannot wrap; a file that stops before IEND fails here.
        if (png.size() - at < 12) fail(Problem::invalidPng);
        const uint32_t length = readBe32(png.data() + at);
        if (length > 0x7FFFFFFF || png.size() - at - 12 < length) fail(Problem::invalidPng);
        const uint8_t* type = png.data() + at + 4;
        const uint32_t crc = uint32_t(crc32(0, type, uInt(4 + length)));
        if (crc != readBe32(type + 4 + length)) fail(Problem::invalidPng);
        chunks.push_back(PngChunk{readBe32(type), png.subspan(at + 8, length)});
        at += 12 + size_t(length);
        if (chunks.back().type == chunkType("IEND")) return chunks;
    }
}

void appendChunk(std::vector<uint8_t>& out, uint32_t type, std::span<const uint8_t> data) {
    putBe32(out, uint32_t(data.size()));
    // Kept as an offset because later insertions may move the buffer. The CRC covers type and
    // data, not the length.
    const size_t typeAt = out.size();
    putBe32(out, type);
    out.insert(out.end(), data.begin(), data.end());
    putBe32(out, uint32_t(crc32(0, out.data() + typeAt, uInt(4 + data.size()))));
}

}  // namespace tesmar
