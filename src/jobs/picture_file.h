// A PNG or GIF input file: read whole, with a bound, and decoded in memory.
#pragma once

#include <cstdint>
#include <string>

#include "jobs/file_source.h"
#include "picture/picture_io.h"
#include "tesmar/tesmar.h"

namespace tesmar {

// The largest PNG or GIF file the program reads: 256 MiB is above any file
// of the largest size, even a 16-bit RGBA PNG stored without
// compression (about 134 MB), so only a file padded with huge chunks or
// blocks is turned away.
inline constexpr int64_t largestPictureFile = int64_t(1) << 28;

// file: open, of kind png or gif, called name. Fails with Problem::tooLargePng
// (tooLargeGif) above largestPictureFile, invalidPng (invalidGif) when the
// file cannot be read whole, outOfMemory when it does not fit in memory, then
// with readPicture's failures (several frames and animation are read);
// every message begins with the name.
Picture readPictureFile(const FileSource& file, PictureKind kind, const std::string& name);

}  // namespace tesmar
