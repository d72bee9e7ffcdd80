// Compression of a whole picture (frames, metadata, the source's kind) into
// a 2.1 stream held in memory, and its verification.
#pragma once

#include <cstdint>
#include <vector>

#include "common/console.h"
#include "tesmar/tesmar.h"

namespace tesmar {

// picture: passed checkPicture. Writes the header (the canvas,
// pictureColourCount) and the 2.1 picture body; unless skipVerification,
// decodes the stream and fails with Problem::verifyError when the picture
// read differs. Prints the encoding header and one progress mark per frame.
std::vector<uint8_t> compressPictureStream(const Picture& picture, bool skipVerification, Console& console);

}  // namespace tesmar
