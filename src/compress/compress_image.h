// Compression of an image held in memory into QVZ bytes, records kept in
// memory: the library's form of the compression job.
#pragma once

#include <cstdint>
#include <vector>

#include "common/console.h"
#include "common/palette_table.h"
#include "common/pixel_plane.h"
#include "compress/compress_options.h"

namespace tesmar {

// plane: palette indices below colours (16 or 256), 1..4095 each way. Prints
// the same report as the program from the palette line on (no announcement,
// no "complete"); verifies unless options.skipVerification.
std::vector<uint8_t> compressImage(const PixelPlane& plane, const PaletteTable& palette, int colours,
                                   const CompressOptions& options, Console& console);

}  // namespace tesmar
