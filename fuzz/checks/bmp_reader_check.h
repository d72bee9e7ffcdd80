// The BMP reader on arbitrary bytes. Rejecting a file with a message is an
// expected outcome; a file it accepts must hold only colours below its colour
// count and must survive the writer and the reader again unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "bmp_read_back.h"
#include "picture/bmp_writer.h"

namespace tesmar::fuzz {

// Returns an empty string, or what went wrong.
inline std::string checkBmpReader(const uint8_t* data, size_t size) {
    BmpContent content;
    try {
        content = readBmp(std::vector<uint8_t>(data, data + size));
    } catch (const Failure&) {
        return "";
    }
    const PixelPlane& plane = content.plane;
    if (plane.width < 1 || plane.width > maxImageSide || plane.height < 1 || plane.height > maxImageSide ||
        plane.pixels.size() != size_t(plane.width) * size_t(plane.height)) {
        return "accepted an image of impossible size";
    }
    for (uint8_t pixel : plane.pixels) {
        if (pixel >= content.colours) return "pixel beyond the colour count";
    }
    BmpContent again;
    try {
        again = readBmp(buildBmpImage(plane, content.colours, content.palette).bytes);
    } catch (const Failure& failure) {
        return "rewritten BMP does not read back: " + failure.message;
    }
    if (again.colours != content.colours || again.plane.width != plane.width || again.plane.height != plane.height ||
        again.plane.pixels != plane.pixels || !samePalette(again.palette, content.palette, content.colours)) {
        return "rewritten BMP reads back differently";
    }
    return "";
}

}  // namespace tesmar::fuzz
