// Proves a written stream by decoding it (general path) and comparing palette
// and pixels with what was compressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/console.h"
#include "common/palette_table.h"
#include "model/pixel_plane.h"

namespace tesmar {

// plane: the coded numbers the encoding pass used. Fails with "verify error.\n"
// (9) at the first difference, or with the decoder's failures.
void verifyStream(const uint8_t* data, size_t size, const PaletteTable& palette, int colours,
                  const PixelPlane& plane, Console& console);

// Prints the stage header, reads the file back as stored and verifies it.
// "QVZ file %s cannot open.\n" (9); no memory for the file: "out of
// memory.\n", exit 1 at once, the file kept.
void verifyOutput(const std::string& name, const PaletteTable& palette, int colours,
                  const PixelPlane& plane, Console& console);

}  // namespace tesmar
