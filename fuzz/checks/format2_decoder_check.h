// The 2.0 decoder on arbitrary bytes: the input is a QVZ file, decoded only
// when its header is a 2.0 header within the fuzz pixel limit (others are the
// QVZ decoder target's), so every mutation of a 2.0 seed past the header is
// arbitrary body data. The body decodes to a valid image or fails with
// "invalid QVZ file.\n": 3 when the data ends early, 9 when the check value
// that ends the body differs from the image decoded; anything else (another
// failure, crash, sanitizer report, hang, excessive memory) is a finding, and
// the BMP built from the image must read back as it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "bmp_read_back.h"
#include "common/console.h"
#include "fuzz_limits.h"
#include "outcome.h"
#include "picture/bmp_writer.h"
#include "stream/stream_decoder.h"

namespace tesmar::fuzz {

// Returns an empty string, or what went wrong.
inline std::string checkFormat2Decoder(const uint8_t* data, size_t size) {
    const std::optional<StreamHeader> header = peekHeader(data, size);
    if (!header || header->version != FormatVersion::v2_0 || !affordable(header)) return "";
    NullConsole console;
    DecodedStream stream;
    try {
        stream = decodeStream(std::span<const uint8_t>(data, size), DecodeOptions{}, console);
    } catch (const Failure& failure) {
        if (failure.message == "invalid QVZ file.\n" && (failure.exitCode == 3 || failure.exitCode == 9)) return "";
        return "a 2.0 body failed otherwise than as a damaged stream: " + failure.message;
    }
    const int colours = stream.header.colours;
    if (colours != 16 && colours != 256) return "colour count neither 16 nor 256";
    if (!stream.alpha.empty() && stream.alpha.size() != size_t(colours)) return "alpha table of a wrong size";
    const PixelPlane plane = stream.plane;  // a copy: the BMP below takes the stream's
    if (plane.width != header->width || plane.height != header->height ||
        plane.pixels.size() != size_t(plane.width) * size_t(plane.height)) {
        return "decoded plane of a wrong size";
    }
    if (std::any_of(plane.pixels.begin(), plane.pixels.end(), [&](uint8_t p) { return p >= colours; })) {
        return "decoded pixel beyond the palette";
    }
    BmpContent bmp;
    try {
        bmp = readBmp(buildBmpImage(takePaletteIndexPlane(stream), colours, stream.palette).bytes);
    } catch (const Failure& failure) {
        return "decoded BMP does not read back: " + failure.message;
    }
    if (bmp.colours != colours || !samePalette(bmp.palette, stream.palette, colours)) {
        return "BMP palette differs from the decoded palette";
    }
    if (bmp.plane.pixels != plane.pixels) return "BMP pixels are not the decoded plane";
    return "";
}

}  // namespace tesmar::fuzz
