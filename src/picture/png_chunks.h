// The chunk structure of a PNG file in memory, for what libpng passes over:
// the animation chunks and the ancillary chunks kept as metadata.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tesmar {

// A chunk type's four letters, first in the high byte ("IDAT" is 0x49444154).
constexpr uint32_t chunkType(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint8_t(name[3]);
}

struct PngChunk {
    uint32_t type;
    std::span<const uint8_t> data;
};

uint32_t readBe32(const uint8_t* bytes);
void putBe32(std::vector<uint8_t>& out, uint32_t value);

// The chunks after the signature, IEND last. Fails with Problem::invalidPng
// for a file without the signature, a chunk whose length or CRC does not
// fit, or no IEND.
std::vector<PngChunk> pngChunks(std::span<const uint8_t> png);

// Appends a whole chunk (length, type, data, CRC).
void appendChunk(std::vector<uint8_t>& out, uint32_t type, std::span<const uint8_t> data);

}  // namespace tesmar
