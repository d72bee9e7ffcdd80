// The report lines naming what a written file leaves out of its picture.
#pragma once

#include <string>

#include "layout/format_version.h"

namespace tesmar {

struct BeyondImage;

// Compressing a PNG or GIF file as one image in version: "1 metadata blocks
// and the delay left out: format 2.0 has no place for them (--format=2.1
// keeps them)\n"; empty when beyond holds nothing.
std::string notKeptLine(const BeyondImage& beyond, FormatVersion version);

// Expanding into a kind: "the loop count left out: the output kind has no
// place for it\n"; empty when beyond holds nothing.
std::string leftOutLine(const BeyondImage& beyond);

}  // namespace tesmar
