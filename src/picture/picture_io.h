// The kind of a picture file by its signature, and the readers and writers
// of each kind. The library calls are public (tesmar.h: readPng, readGif,
// readImage, readPicture, writePng, writePicture); every call is
// independent (libpng and giflib state lives in it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tesmar/tesmar.h"

namespace tesmar {

using PictureKind = FileKind;

// Bytes of a file's start that decide its kind.
inline constexpr size_t pictureSignatureBytes = 4;

// png when the file starts with the PNG signature's first four bytes
// ("\x89PNG"), gif when it starts with "GIF"; everything else (short files
// included) is bmp, so that the BMP reader answers with its own messages.
// head: at least the file's first pictureSignatureBytes bytes (all of a
// shorter file); more may follow.
PictureKind pictureKindOf(std::span<const uint8_t> head);

// Lines of an interlaced GIF image in the order they are stored: every
// eighth from 0, every eighth from 4, every fourth from 2, every second from 1.
std::vector<int> storedRowOrder(int height, bool interlaced);

// Every frame and block of a file of the kind; they fail as readPng and
// readGif do, but read animation and several images.
Picture readGifPicture(std::span<const uint8_t> gif);
Picture readPngPicture(std::span<const uint8_t> png);

struct BeyondImage;

// writePicture, telling in leftOut everything the kind cannot hold: the
// metadata blocks it counts, and as beyondImage tells them the delay, loop
// count and pixel aspect ratio of a one-frame picture written as its image,
// or a GIF animation's aspect ratio written as an APNG.
std::vector<uint8_t> writePictureTelling(const Picture& picture, FileKind kind, BeyondImage& leftOut);

// picture: passed checkPicture, of its kind's shape (writePicture converts).
// Fail with Problem::decoderOutOfMemory only.
std::vector<uint8_t> writeGifPicture(const Picture& picture);
std::vector<uint8_t> writePngPicture(const Picture& picture);

}  // namespace tesmar
