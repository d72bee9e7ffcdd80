// The format versions and every rule that depends on the version, written
// once: the encoder, both decoders, the reports and the option records ask
// here. A new version is one more enumerator and its answers below.
#pragma once

#include <string_view>

namespace tesmar {

enum class FormatVersion { v1_0, v1_1 };

// -c, and the library's legacyFormat, select 1.0; the default is 1.1.
constexpr FormatVersion formatVersionOf(bool legacyFormat) {
    return legacyFormat ? FormatVersion::v1_0 : FormatVersion::v1_1;
}

// 1.1 gives interval index 0 to the most frequent colour of the deepest
// matched row (its index and colour 0 swap places); 1.0 keeps colour order.
constexpr bool frontsMostFrequentColour(FormatVersion version) { return version == FormatVersion::v1_1; }

// 1.1 sixteen-colour streams renumber the colours: the colour order section
// follows the weights and the pixel section holds coded numbers.
constexpr bool hasColourOrder(FormatVersion version, int colours) {
    return version == FormatVersion::v1_1 && colours == 16;
}

// How both jobs end their announcement line: " (1.0-format)\n" or " (1.1-format)\n".
constexpr std::string_view formatSuffix(FormatVersion version) {
    return version == FormatVersion::v1_0 ? std::string_view(" (1.0-format)\n") : std::string_view(" (1.1-format)\n");
}

}  // namespace tesmar
