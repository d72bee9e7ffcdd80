// A round trip from arbitrary bytes: they choose a small image, its palette
// and the compression options; the image is compressed in memory (with the
// compressor's own verification), decoded in both BMP modes and must come back
// exactly. Here any Failure is a finding: a valid image must always compress.
//
// Input layout: byte 0 flags (bit 0: 256 colours; bit 1: format 1.0; bit 2:
// plain palette; bits 3..5: iteration limit - 1; bits 6..7: convergence
// threshold 50, 2, 0.5 or 0.1), bytes 1..2 width - 1 (little-endian, modulo
// 4095), byte 3 height - 1; the rest, cycled, gives the pixels (modulo the
// colour count) and, read backwards, the palette.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bmp_read_back.h"
#include "common/console.h"
#include "picture/bmp_writer.h"
#include "stream/compress_image.h"
#include "stream/stream_decoder.h"

namespace tesmar::fuzz {

// Pixels per image: enough for every neighbourhood edge case, small enough
// for thousands of compressions a second.
inline constexpr size_t maxRoundTripPixels = 4096;

struct RoundTripInput {
    int colours = 16;
    CompressOptions options;
    PixelPlane plane;
    PaletteTable palette{};
};

// false when the bytes are too few to choose an image.
inline bool roundTripInputOf(const uint8_t* data, size_t size, RoundTripInput& input) {
    if (size < 4) return false;
    const uint8_t flags = data[0];
    input.colours = (flags & 1) != 0 ? 256 : 16;
    input.options.version = (flags & 2) != 0 ? FormatVersion::v1_0 : FormatVersion::v1_1;
    input.options.storeRawPalette = (flags & 4) != 0;
    input.options.iterationLimit = 1 + ((flags >> 3) & 7);
    static constexpr double thresholds[4] = {50.0, 2.0, 0.5, 0.1};
    input.options.convergenceThreshold = thresholds[flags >> 6];
    const int width = 1 + (data[1] | data[2] << 8) % maxImageSide;
    const int height = std::max(1, std::min(1 + data[3], int(maxRoundTripPixels) / width));
    input.plane = PixelPlane(width, height);
    const uint8_t* rest = data + 4;
    const size_t restSize = size - 4;
    if (restSize == 0) return true;
    for (size_t i = 0; i < input.plane.pixels.size(); ++i) {
        input.plane.pixels[i] = uint8_t(rest[i % restSize] % input.colours);
    }
    for (size_t j = 0; j < 3 * size_t(input.colours); ++j) input.palette[j] = rest[restSize - 1 - j % restSize];
    return true;
}

// Returns an empty string, or what went wrong.
inline std::string checkRoundTrip(const uint8_t* data, size_t size) {
    RoundTripInput input;
    if (!roundTripInputOf(data, size, input)) return "";
    NullConsole console;
    std::vector<uint8_t> stream;
    try {
        stream = compressImage(input.plane, input.palette, input.colours, input.options, console);
        CompressOptions unverified = input.options;
        unverified.skipVerification = true;
        // Nothing of one compression may leak into the next.
        if (compressImage(input.plane, input.palette, input.colours, unverified, console) != stream) {
            return "a second compression wrote other bytes";
        }
        for (const bool dedicated : {true, false}) {
            DecodedStream decoded = decodeStream(stream, DecodeOptions{.dedicatedPathAllowed = dedicated}, console);
            const BmpContent back =
                readBmp(buildBmpImage(takePaletteIndexPlane(decoded), decoded.header.colours, decoded.palette).bytes);
            if (back.colours != input.colours || back.plane.width != input.plane.width ||
                back.plane.height != input.plane.height || back.plane.pixels != input.plane.pixels ||
                !samePalette(back.palette, input.palette, input.colours)) {
                return dedicated ? "normal decoding changed the image" : "general-only decoding changed the image";
            }
        }
    } catch (const Failure& failure) {
        return "a valid image failed: " + failure.message;
    }
    return "";
}

}  // namespace tesmar::fuzz
