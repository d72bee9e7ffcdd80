// Small helpers for the bitmap tests: hand-built BMP files with an explicit
// byte layout, reading a whole file through the three reader steps, and
// catching a Failure's message and code.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "picture/bmp_reader.h"

namespace tesmar::testing {

using Entry = std::array<uint8_t, 4>;  // blue, green, red, reserved

inline void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A BMP laid out as given: 14-byte file header, an information header of
// infoHeaderSize bytes (Windows fields in its first 40), the table entries,
// then rows exactly as stored (bottom row first, padding included). The file
// size and pixel offset fields are filled in but the reader ignores them.
inline std::vector<uint8_t> makeBmp(int width, int height, int bitCount, const std::vector<Entry>& table,
                                    const std::vector<uint8_t>& storedRows, uint32_t infoHeaderSize = 40) {
    std::vector<uint8_t> b(14 + infoHeaderSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 14, infoHeaderSize);
    put32(b, 18, uint32_t(width));
    put32(b, 22, uint32_t(height));
    put16(b, 26, 1);
    put16(b, 28, uint32_t(bitCount));
    for (const Entry& e : table) b.insert(b.end(), e.begin(), e.end());
    put32(b, 10, uint32_t(b.size()));
    b.insert(b.end(), storedRows.begin(), storedRows.end());
    put32(b, 2, uint32_t(b.size()));
    return b;
}

// Entries k = 0..count-1 as (k, k + 1, k + 2, 0xAA): distinct, with a
// reserved byte the writer must not copy.
inline std::vector<Entry> numberedEntries(int count) {
    std::vector<Entry> table;
    for (int k = 0; k < count; ++k) table.push_back({uint8_t(k), uint8_t(k + 1), uint8_t(k + 2), 0xAA});
    return table;
}

struct DecodedBmp {
    BmpInfo info;
    PaletteTable palette{};
    PixelPlane plane;
};

inline DecodedBmp readWholeBmp(const ByteSource& source) {
    DecodedBmp d;
    d.info = readBmpHeader(source);
    d.palette = readBmpPalette(source, d.info);
    d.plane = readBmpPixels(source, d.info);
    return d;
}

inline DecodedBmp readWholeBmp(const std::vector<uint8_t>& bytes) {
    MemorySource source(bytes.data(), bytes.size());
    return readWholeBmp(source);
}

inline std::vector<uint8_t> loadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The Failure that action throws, or nothing when it returns normally.
inline std::optional<Failure> failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

inline std::array<uint8_t, 3> paletteEntry(const PaletteTable& palette, int k) {
    return {palette[size_t(3 * k)], palette[size_t(3 * k + 1)], palette[size_t(3 * k + 2)]};
}

}  // namespace tesmar::testing
