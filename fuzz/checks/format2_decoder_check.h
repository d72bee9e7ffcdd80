// The 2.0 decoder on arbitrary bytes (decoded as format2_body_decoding.h
// says). The body decodes to a valid image or fails with
// "invalid QVZ file.\n": 3 when the data ends early, 9 when the check value
// that ends the body differs from the image decoded; anything else (another
// failure, crash, sanitizer report, hang, excessive memory) is a finding, and
// the BMP built from the image must read back as it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "bmp_read_back.h"
#include "format2_body_decoding.h"
#include "outcome.h"
#include "picture/bmp_writer.h"

namespace tesmar::fuzz {

// A decoded 2.x single image: an empty string, or what is wrong with it.
inline std::string checkDecodedImage(DecodedStream& stream) {
    const int colours = stream.header.colours;
    if (colours != 16 && colours != 256) return "colour count neither 16 nor 256";
    if (!stream.alpha.empty() && stream.alpha.size() != size_t(colours)) return "alpha table of a wrong size";
    const PixelPlane plane = stream.plane;  // a copy: the BMP below takes the stream's
    if (plane.width != stream.header.width || plane.height != stream.header.height ||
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

// Returns an empty string, or what went wrong.
inline std::string checkFormat2Decoder(const uint8_t* data, size_t size) {
    std::string finding;
    std::optional<DecodedStream> decoded = decodeFormatTwoBody(data, size, FormatVersion::v2_0, finding);
    if (!decoded) return finding;
    return checkDecodedImage(*decoded);
}

}  // namespace tesmar::fuzz
