// The messages of the PNG and GIF readers, all with exit code 9, kept apart
// from common/messages.h until the failure table takes them in.
#pragma once

#include <string>
#include <string_view>

#include "common/failure.h"

namespace tesmar::msg {

inline constexpr std::string_view invalidPng = "invalid PNG file.\n";
inline constexpr std::string_view tooLargePng = "too large PNG file.\n";
inline constexpr std::string_view animatedPng = "animated PNG file: not supported.\n";
inline constexpr std::string_view deepPng = "PNG file with colours finer than 8 bits: not supported.\n";
inline constexpr std::string_view invalidGif = "invalid GIF file.\n";
inline constexpr std::string_view unsupportedGif = "no support GIF format.\n";
inline constexpr std::string_view tooLargeGif = "too large GIF file.\n";
inline constexpr std::string_view severalImagesGif = "GIF file with several images: not supported.\n";

// colours: the image's distinct colours, above 256.
inline std::string tooManyColoursPng(size_t colours) {
    return "too many colours in PNG file: " + std::to_string(colours) + " (at most 256).\n";
}

}  // namespace tesmar::msg

namespace tesmar {

// Every failure of the picture readers, out of memory included, exits with 9.
[[noreturn]] inline void failPicture(std::string_view message) { fail(std::string(message), 9); }

}  // namespace tesmar
