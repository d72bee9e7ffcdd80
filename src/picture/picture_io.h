// PNG and GIF pictures in memory: the kind of a file by its signature, the
// readers that turn PNG and GIF files into palette images, and the PNG writer.
// Every call is independent (libpng and giflib state lives in the call).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

// A PNG file of any colour type, bit depth and interlacing. Palette files
// keep their palette and indices; grey files of 1..8 bits get the 2^depth
// grey levels as palette (index = grey value); other files (RGB, RGBA, grey
// with alpha, 16 bits) get their distinct colours, in order of first
// appearance (top row first), when there are at most 256. tRNS and alpha
// channels become Image::alpha. Gamma, colour profiles and text are not kept.
// Fails (code 9) with "invalid PNG file.\n" (bad signature, truncation, CRC,
// zlib stream, chunk order, an index beyond the palette, more image data than
// the file can hold), "too large PNG file.\n" (a side above 4095),
// "animated PNG file: not supported.\n", "PNG file with colours finer than
// 8 bits: not supported.\n", "too many colours in PNG file: N (at most
// 256).\n" or "out of memory.\n".
Image readPng(std::span<const uint8_t> png);

// The first image of a GIF file (87a or 89a) composed on its logical screen:
// the canvas is the screen, enlarged where the image reaches beyond it. The
// palette is the image's colour table (local, else global) with its indices;
// the transparent index of the image's graphic control extension gets alpha
// 0. Canvas not covered by the image is transparent, as viewers show it: the
// transparent index when there is one, else one palette entry added after the
// table (the global background colour, alpha 0). A file that ends right
// after its first image without the trailer byte reads as if it had it. Fails (code 9) with
// "invalid GIF file.\n" (truncation, a broken LZW stream, an index beyond
// the colour table, an empty image), "no support GIF format.\n" (another
// version, no colour table, no entry left for the uncovered canvas), "too
// large GIF file.\n" (canvas side above 4095), "GIF file with several images:
// not supported.\n" or "out of memory.\n".
Image readGif(std::span<const uint8_t> gif);

// Any file the program reads, by its kind: PNG, GIF, else BMP (readBmp).
Image readImage(std::span<const uint8_t> file);

// A palette PNG (4 bits for 16 colours, 8 for 256) holding every palette
// entry in order, a tRNS chunk when an entry has alpha below 255, compressed
// at zlib's best level. Fails (code 9) as writeBmp's image check does, with
// "invalid BMP file.\n" for alpha that is neither empty nor colours bytes, or
// with "out of memory.\n" (code 4).
std::vector<uint8_t> writePng(const Image& image);

}  // namespace tesmar
