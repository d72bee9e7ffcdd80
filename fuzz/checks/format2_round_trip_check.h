// A 2.0 round trip through the library from arbitrary bytes: they choose a
// small image with or without an alpha table, it is compressed (with the
// compressor's own verification) and must be written in 2.0, compress again
// to the same bytes and decompress to the same image. Here any Failure is a
// finding: a valid image must always compress.
//
// Input layout: byte 0 flags (bit 0: 256 colours; bit 1: an alpha table;
// bit 2: ask for 1.1, with an alpha table holding transparency, which is
// then written in 2.0 all the same; bit 3: the alpha table opaque, 255 only,
// unless bit 2; bits 4..7: pixels use that many palette entries, 0 for all),
// bytes 1..2 width - 1 (little-endian, modulo 4095), byte 3 height - 1; the
// rest, cycled, gives the pixels, read backwards the palette, and from its
// eighth byte on the alpha table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "coding/arithmetic_coder.h"
#include "common/failure.h"
#include "common/pixel_plane.h"
#include "layout/stream_header.h"
#include "tesmar/tesmar.h"

namespace tesmar::fuzz {

// Pixels per image, as for the 1.x round trip.
inline constexpr size_t maxFormat2RoundTripPixels = 4096;

struct Format2RoundTripInput {
    Image image;
    FormatVersion requested = FormatVersion::v2_0;
};

// false when the bytes are too few to choose an image.
inline bool format2RoundTripInputOf(const uint8_t* data, size_t size, Format2RoundTripInput& input) {
    if (size < 5) return false;
    const uint8_t flags = data[0];
    Image& image = input.image;
    image.colours = (flags & 1) != 0 ? 256 : 16;
    input.requested = (flags & 4) != 0 ? FormatVersion::v1_1 : FormatVersion::v2_0;
    image.width = 1 + (data[1] | data[2] << 8) % maxImageSide;
    image.height = std::max(1, std::min(1 + data[3], int(maxFormat2RoundTripPixels) / image.width));
    const uint8_t* rest = data + 4;
    const size_t restSize = size - 4;
    const int used = (flags >> 4) == 0 ? image.colours : std::min(image.colours, flags >> 4);
    image.pixels.resize(size_t(image.width) * size_t(image.height));
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(rest[i % restSize] % used);
    image.palette.resize(3 * size_t(image.colours));
    for (size_t j = 0; j < image.palette.size(); ++j) image.palette[j] = rest[restSize - 1 - j % restSize];
    if ((flags & 6) != 0) {
        image.alpha.resize(size_t(image.colours));
        for (size_t k = 0; k < image.alpha.size(); ++k) {
            image.alpha[k] = (flags & 8) != 0 && (flags & 4) == 0 ? 255 : rest[(7 + k) % restSize];
        }
        if ((flags & 4) != 0 &&
            std::all_of(image.alpha.begin(), image.alpha.end(), [](uint8_t a) { return a == 255; })) {
            image.alpha[0] = 0;
        }
    }
    return true;
}

// Returns an empty string, or what went wrong.
inline std::string checkFormat2RoundTrip(const uint8_t* data, size_t size) {
    Format2RoundTripInput input;
    if (!format2RoundTripInputOf(data, size, input)) return "";
    const Image& image = input.image;
    try {
        const std::vector<uint8_t> stream = compress(image, {.format = input.requested});
        BitReader bits(stream.data(), stream.size(), 2);
        ArithmeticDecoder decoder(bits);
        if (readStreamHeader(decoder).version != FormatVersion::v2_0) return "not written in 2.0";
        // Nothing of one compression may leak into the next.
        if (compress(image, {.format = input.requested, .skipVerification = true}) != stream) {
            return "a second compression wrote other bytes";
        }
        Image expected = image;
        // An alpha table of 255 only is stored as none.
        if (std::all_of(image.alpha.begin(), image.alpha.end(), [](uint8_t a) { return a == 255; })) {
            expected.alpha.clear();
        }
        if (decompress(stream) != expected) return "decompression changed the image";
    } catch (const Failure& failure) {
        return "a valid image failed: " + failure.message;
    }
    return "";
}

}  // namespace tesmar::fuzz
