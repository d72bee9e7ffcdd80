// The stages of a compression after the header and palette: model creation,
// weight estimation and the weight section, the colour order (1.1, 16
// colours) and the pixel section. Shared by the program's job and the library.
#pragma once

#include "coding/arithmetic_coder.h"
#include "common/console.h"
#include "compress/compress_options.h"
#include "compress/pixel_records.h"
#include "model/pixel_plane.h"

namespace tesmar {

// plane holds palette indices; for format 1.1 with 16 colours it is renumbered
// in place to the coded numbers. Finishes the coder.
void compressPixels(ArithmeticEncoder& encoder, PixelPlane& plane, int colours,
                    const CompressOptions& options, RecordSink& records, Console& console);

}  // namespace tesmar
