// Compression of a whole picture (frames, metadata, the source's kind) into
// a 2.1 stream held in memory, and its verification.
#pragma once

#include <cstdint>
#include <vector>

#include "common/console.h"
#include "layout/compress_options.h"
#include "tesmar/tesmar.h"

namespace tesmar {

// picture: passed checkPicture (an alpha table of 255 only is coded as
// none). Writes the header (the canvas, pictureColourCount) and the 2.1
// picture body; unless options.skipVerification, decodes the stream (with two threads or more as
// it is written, its report printed after the encoding's) and fails with
// Problem::verifyError when the picture read differs. Prints the encoding
// header and one progress mark per frame.
std::vector<uint8_t> compressPictureStream(const Picture& picture, const CompressOptions& options, Console& console);

}  // namespace tesmar
