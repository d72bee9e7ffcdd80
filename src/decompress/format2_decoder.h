// Reads the body of a format 2.0 stream: everything after the version marker
// (docs/format-2.0.md).
#pragma once

#include <functional>

#include "coding/arithmetic_coder.h"
#include "model2/format2_image.h"

namespace tesmar {

// The image of width x height (1..4095 each, from the header) whose body
// follows; afterRow(y) is called when row y is decoded. Any bit stream
// decodes to a valid image; data ending early fails in the bit reader with
// "invalid QVZ file.\n" (code 3), tables that cannot be allocated with
// "out of memory.\n" (code 4).
Format2Image decodeFormat2Body(ArithmeticDecoder& decoder, int width, int height,
                               const std::function<void(int)>& afterRow = {});

}  // namespace tesmar
