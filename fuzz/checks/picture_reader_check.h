// The PNG and GIF readers on arbitrary bytes. Refusing a file (exit code 9)
// is an expected outcome; an image a reader accepts must have the shape Image
// promises and must come back unchanged through the PNG writer and reader.
// PNG inputs are tried twice: as they are, and with every chunk's CRC made
// right, so that mutations also reach past libpng's CRC checks (which stay on).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/failure.h"
#include "picture/picture_io.h"

namespace tesmar::fuzz {

// Pixels of an image the checks afford to allocate, check and write again:
// 512 x 512, a few MB of rows even at 64 bits a pixel.
inline constexpr size_t maxFuzzPicturePixels = size_t(1) << 18;

inline uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// False when the bytes hold an IHDR (first chunk) claiming more pixels than
// the checks afford; the reader would allocate its rows before failing.
inline bool affordablePng(std::span<const uint8_t> png) {
    if (png.size() < 24) return true;
    return uint64_t(bigEndian32(png.data() + 16)) * bigEndian32(png.data() + 20) <= maxFuzzPicturePixels;
}

// A copy of png with the CRC of every whole chunk after the signature
// recomputed; a trailing partial chunk is left as it is.
inline std::vector<uint8_t> withRightCrcs(std::span<const uint8_t> png) {
    std::vector<uint8_t> fixed(png.begin(), png.end());
    size_t at = 8;
    while (at + 12 <= fixed.size()) {
        const uint64_t length = bigEndian32(fixed.data() + at);
        if (length > fixed.size() - at - 12) break;
        const size_t crcAt = at + 8 + size_t(length);
        const uint32_t crc = uint32_t(crc32(0, fixed.data() + at + 4, uInt(4 + length)));
        for (int i = 0; i < 4; ++i) fixed[crcAt + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
        at = crcAt + 4;
    }
    return fixed;
}

// Returns an empty string, or what went wrong.
inline std::string checkPictureRead(Image (*read)(std::span<const uint8_t>), std::span<const uint8_t> bytes) {
    Image image;
    try {
        image = read(bytes);
    } catch (const Failure& failure) {
        return failure.exitCode == 9 ? "" : "refused with exit code " + std::to_string(failure.exitCode);
    }
    const size_t pixels = size_t(image.width) * size_t(image.height);
    if (image.width < 1 || image.width > 4095 || image.height < 1 || image.height > 4095) {
        return "accepted an image of impossible size";
    }
    if ((image.colours != 16 && image.colours != 256) || image.palette.size() != size_t(3 * image.colours) ||
        image.pixels.size() != pixels) {
        return "image of the wrong shape";
    }
    if (*std::max_element(image.pixels.begin(), image.pixels.end()) >= image.colours) {
        return "pixel beyond the colour count";
    }
    if (!image.alpha.empty() &&
        (image.alpha.size() != size_t(image.colours) ||
         std::all_of(image.alpha.begin(), image.alpha.end(), [](uint8_t a) { return a == 255; }))) {
        return "alpha table of the wrong shape";
    }
    if (pixels > maxFuzzPicturePixels) return "";  // a large GIF canvas: too slow to write again
    Image again;
    try {
        again = readPng(writePng(image));
    } catch (const Failure& failure) {
        return "written PNG does not read back: " + failure.message;
    }
    return again == image ? "" : "written PNG reads back differently";
}

inline std::string checkPngReader(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> png(data, size);
    if (!affordablePng(png)) return "";
    const std::string finding = checkPictureRead(readPng, png);
    if (!finding.empty()) return finding;
    const std::vector<uint8_t> fixed = withRightCrcs(png);
    if (!affordablePng(fixed)) return "";
    const std::string fixedFinding = checkPictureRead(readPng, fixed);
    return fixedFinding.empty() ? "" : "with CRCs made right: " + fixedFinding;
}

inline std::string checkGifReader(const uint8_t* data, size_t size) {
    return checkPictureRead(readGif, std::span<const uint8_t>(data, size));
}

}  // namespace tesmar::fuzz
