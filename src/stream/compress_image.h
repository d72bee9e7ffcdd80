// Compression of an image held in memory into QVZ bytes, records kept in
// memory: the library's form of the compression job.
#pragma once

#include <cstdint>
#include <vector>

#include "common/console.h"
#include "common/palette_table.h"
#include "common/pixel_plane.h"
#include "layout/compress_options.h"
#include "stream/stream_encoder.h"

namespace tesmar {

// Writes image in the version optionsForImage gives. Prints the same report
// as the program after the announcement (no "complete"); verifies unless
// options.skipVerification.
std::vector<uint8_t> compressImage(const SourceImage& image, const CompressOptions& options, Console& console);

// An opaque image. plane: palette indices below colours (16 or 256),
// 1..maxImageSide each way.
inline std::vector<uint8_t> compressImage(const PixelPlane& plane, const PaletteTable& palette, int colours,
                                          const CompressOptions& options, Console& console) {
    return compressImage(SourceImage{plane, palette, colours}, options, console);
}

}  // namespace tesmar
