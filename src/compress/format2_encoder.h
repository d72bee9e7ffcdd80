// Writes the body of a format 2.0 stream: everything after the version
// marker (docs/format-2.0.md).
#pragma once

#include <functional>

#include "coding/arithmetic_coder.h"
#include "model2/format2_image.h"

namespace tesmar {

// Codes image (valid: sizes 1..4095, colours 16 or 256, palette of 3 x
// colours bytes, alpha empty or colours bytes, pixels below colours) after
// the marker, calling afterRow(y) when row y is done. An alpha table of 255
// only is written as none. The caller finishes the encoder.
void encodeFormat2Body(ArithmeticEncoder& encoder, const Format2Image& image,
                       const std::function<void(int)>& afterRow = {});

}  // namespace tesmar
