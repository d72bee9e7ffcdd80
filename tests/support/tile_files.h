// The small 16-colour tile the program's cases share: its BMP, its QVZ vector,
// the BMP it expands into and the reports of both jobs.
#pragma once

#include <string>

#include "support/test_data.h"

namespace tesmar::testing {

inline const std::string tileBmp = dataFile("corpus/images/xshisen_tile.bmp");
inline const std::string tileQvz = dataFile("vectors/default/xshisen_tile.qvz");
inline const std::string tileExpanded = rewrittenBmp("xshisen_tile.bmp", 16);
inline const std::string tileCompressReport = dataFile("vectors/default/xshisen_tile.compress.stderr");
inline const std::string tileDecompressReport = dataFile("vectors/default/xshisen_tile.expand.stderr");

// text with its first `from` replaced by `to`; unchanged where `from` is absent.
inline std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace tesmar::testing
