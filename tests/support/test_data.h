// The fixtures in tests/data (see its README): the BMP suite and the public
// images under corpus/, their reference vectors under vectors/, and the
// expected output of the golden command-line cases.
#pragma once

#include <cstdint>
#include <string>

#include "driver/temp_directory.h"

namespace tesmar::testing {

inline std::string dataPath(const std::string& relative) { return TESMAR_TEST_DATA_DIR "/" + relative; }

// The file's bytes; empty when it is missing, so the case fails on its content.
inline std::string dataFile(const std::string& relative) { return readFile(dataPath(relative)); }

// A corpus image as the BMP writer rebuilds it: the horizontal resolution
// field holds the colour table's size in bytes, the vertical one 4000.
inline std::string rewrittenBmp(const std::string& name, uint32_t colours) {
    std::string bytes = dataFile("corpus/images/" + name);
    if (bytes.size() < 46) return bytes;  // missing image: the case fails on its input instead
    auto put32 = [&](size_t at, uint32_t value) {
        for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = char((value >> (8 * k)) & 0xFF);
    };
    put32(38, 4 * colours);
    put32(42, 4000);
    return bytes;
}

}  // namespace tesmar::testing
