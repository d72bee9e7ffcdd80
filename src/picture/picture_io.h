// The kind of a picture file by its signature. The PNG and GIF readers and
// the PNG writer are public (tesmar.h: readPng, readGif, readImage,
// writePng); every call is independent (libpng and giflib state lives in it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tesmar/tesmar.h"

namespace tesmar {

enum class PictureKind { bmp, png, gif };

// Bytes of a file's start that decide its kind.
inline constexpr size_t pictureSignatureBytes = 4;

// png when the file starts with the PNG signature's first four bytes
// ("\x89PNG"), gif when it starts with "GIF"; everything else (short files
// included) is bmp, so that the BMP reader answers with its own messages.
// head: at least the file's first pictureSignatureBytes bytes (all of a
// shorter file); more may follow.
PictureKind pictureKindOf(std::span<const uint8_t> head);

}  // namespace tesmar
