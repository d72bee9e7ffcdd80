// The fixtures in tests/data (see its README): the BMP suite and the public
// images under corpus/, their reference vectors under vectors/, and the
// expected output of the golden command-line cases.
#pragma once

#include <string>

#include "driver/temp_directory.h"

namespace tesmar::testing {

inline std::string dataPath(const std::string& relative) { return TESMAR_TEST_DATA_DIR "/" + relative; }

// The file's bytes; empty when it is missing, so the case fails on its content.
inline std::string dataFile(const std::string& relative) { return readFile(dataPath(relative)); }

}  // namespace tesmar::testing
