// Proves a written stream by decoding it (general path) and comparing palette,
// alpha table and pixels with the image that was compressed.
#pragma once

#include <cstdint>
#include <span>

#include "common/console.h"
#include "compress/stream_encoder.h"

namespace tesmar {

// Prints the decoder's progress (the caller has printed the stage header,
// before it fetched the stream). Fails with "verify
// error.\n" (9) at the first difference, or with the decoder's failures.
void verifyStream(std::span<const uint8_t> stream, const SourceImage& image, Console& console);

}  // namespace tesmar
