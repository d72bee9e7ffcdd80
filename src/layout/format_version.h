// The format versions and every rule that depends on the version, written
// once: the encoder, both decoders, the reports and the option records ask
// here. A new version is one more enumerator (in the public header, where
// the library's options name it) and its answers below.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "tesmar/tesmar.h"

namespace tesmar {

// 1.1 gives interval index 0 to the most frequent colour of the deepest
// matched row (its index and colour 0 swap places); 1.0 keeps colour order.
constexpr bool frontsMostFrequentColour(FormatVersion version) { return version == FormatVersion::v1_1; }

// 1.1 sixteen-colour streams renumber the colours: the colour order section
// follows the weights and the pixel section holds coded numbers.
constexpr bool hasColourOrder(FormatVersion version, int colours) {
    return version == FormatVersion::v1_1 && colours == 16;
}

// The 2.x versions share the body's layout and the format-2 wing codes them.
constexpr bool isFormatTwo(FormatVersion version) {
    return version == FormatVersion::v2_0 || version == FormatVersion::v2_1;
}

// 1.x ends the header with the colour count; 2.x opens its body with it.
constexpr bool headerHoldsColourCount(FormatVersion version) { return !isFormatTwo(version); }

// 1.x compression runs a model creation pass before the pixel coding; 2.x
// codes the pixels in one pass.
constexpr bool hasModelCreationPass(FormatVersion version) { return !isFormatTwo(version); }

// Only 2.x stores an alpha table.
constexpr bool storesAlpha(FormatVersion version) { return isFormatTwo(version); }

// An alpha table (empty: opaque) holds transparency when an entry is below 255.
inline bool hasTransparency(std::span<const uint8_t> alpha) {
    return std::any_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a != 255; });
}

// The version an image is written in: the one asked for, but 2.0 for an
// image with transparency whatever was asked, since 1.x would lose it.
inline FormatVersion versionForImage(FormatVersion requested, std::span<const uint8_t> alpha) {
    return hasTransparency(alpha) && !storesAlpha(requested) ? FormatVersion::v2_0 : requested;
}

// How both jobs end their announcement line: " (1.0-format)\n" and so on.
constexpr std::string_view formatSuffix(FormatVersion version) {
    switch (version) {
    case FormatVersion::v1_0:
        return " (1.0-format)\n";
    case FormatVersion::v1_1:
        return " (1.1-format)\n";
    case FormatVersion::v2_0:
        return " (2.0-format)\n";
    case FormatVersion::v2_1:
        return " (2.1-format)\n";
    }
    return {};  // not reached: every version has its case
}

inline constexpr FormatVersion formatVersions[] = {FormatVersion::v1_0, FormatVersion::v1_1, FormatVersion::v2_0,
                                                   FormatVersion::v2_1};

// The value --format takes for each version ("1.0", "1.1", "2.0", "2.1").
constexpr std::string_view formatName(FormatVersion version) { return formatSuffix(version).substr(2, 3); }

}  // namespace tesmar
