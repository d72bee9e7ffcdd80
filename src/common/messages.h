// Every message tesmar prints, in one place. Texts are byte strings; the
// usage text and the interpolation report hold Shift_JIS bytes.
#pragma once

#include <string>
#include <string_view>

namespace tesmar::msg {

inline constexpr std::string_view diskFull = "disk full.\n";
inline constexpr std::string_view outOfMemory = "out of memory.\n";
inline constexpr std::string_view outOfHashSpace = "out of hash space.\n";
inline constexpr std::string_view invalidBmp = "invalid BMP file.\n";
inline constexpr std::string_view unsupportedBmp = "no support BMP format.\n";
inline constexpr std::string_view tooLargeBmp = "too large BMP file.\n";
inline constexpr std::string_view invalidQvz = "invalid QVZ file.\n";
inline constexpr std::string_view unsupportedQvz = "no support QVZ format.\n";
inline constexpr std::string_view tempCannotOpen = "TEMP file cannot open.\n";
inline constexpr std::string_view verifyError = "verify error.\n";
inline constexpr std::string_view terminated = "\nprogram terminated.\n";
inline constexpr std::string_view invalidFilename = "invalid filename.\n";
inline constexpr std::string_view invalidThreshold = "invalid -t value.\n";
inline constexpr std::string_view invalidLimit = "invalid -l value.\n";
inline constexpr std::string_view bmpNotFound = "input BMP file not found.\n";
inline constexpr std::string_view qvzNotFound = "input QVZ file not found.\n";
inline constexpr std::string_view complete = "\ncomplete.\n";

inline constexpr std::string_view creatingModelHeader = "===== creating Markov model =====\n";
inline constexpr std::string_view interpolationHeader = "\n===== interpolation =====\n";
inline constexpr std::string_view encodingHeader = "\n===== encoding =====\n";
inline constexpr std::string_view verifyingHeader = "\n===== verifying =====\n";

// Shift_JIS (code page 932) bytes of the Greek letters of the report.
inline constexpr std::string_view lambda = "\x83\xC9";
inline constexpr std::string_view alpha = "\x83\xBF";

inline std::string invalidOption(char c) { return std::string("invalid option -") + c + ".\n"; }
inline std::string bmpCannotOpen(std::string_view name) {
    return "BMP file " + std::string(name) + " cannot open.\n";
}
inline std::string bmpAlreadyExists(std::string_view name) {
    return "BMP file " + std::string(name) + " already exist.\n";
}
inline std::string qvzCannotOpen(std::string_view name) {
    return "QVZ file " + std::string(name) + " cannot open.\n";
}
inline std::string qvzAlreadyExists(std::string_view name) {
    return "QVZ file " + std::string(name) + " already exist.\n";
}
// " (1.0-format)\n" or " (1.1-format)\n"
inline std::string_view formatSuffix(bool legacy) {
    return legacy ? std::string_view(" (1.0-format)\n") : std::string_view(" (1.1-format)\n");
}

}  // namespace tesmar::msg
