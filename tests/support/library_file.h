// What the library writes for a BMP file's image: the bytes the program
// must write for the same file and options (the 2.0 cases compare with it,
// as 2.0 has no reference vectors yet).
#pragma once

#include <string>

#include "tesmar/tesmar.h"

namespace tesmar::testing {

inline std::string libraryQvz(const std::string& bmp, const CompressionOptions& options) {
    const Image image = readBmp(std::span(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size()));
    const std::vector<uint8_t> qvz = compress(image, options);
    return std::string(qvz.begin(), qvz.end());
}

}  // namespace tesmar::testing
