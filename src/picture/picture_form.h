// The library's multi-frame Picture: its one check, the single image a
// picture of one frame gives (the readers' Image calls), and the picture a
// single image makes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "picture/palette_image.h"
#include "tesmar/tesmar.h"

namespace tesmar {

// The most pixels all frames of a picture may hold together (256 MiB of
// indices): far above any real animation, it bounds what a small file
// claiming many large frames can make the reader allocate.
inline constexpr uint64_t maxPicturePixels = uint64_t(1) << 28;
inline constexpr size_t maxFrames = 65535;

// Fails for a picture no reader could have given, as checkImage fails:
// Problem::tooLargeBmp (a side above maxImageSide, more than maxPicturePixels
// together), Problem::unsupportedBmp (a side below 1, no frame or more than
// maxFrames), Problem::invalidBmp (sizes of palettes, alpha or pixels that
// do not fit, a frame beyond the canvas, an index beyond its palette, a
// field out of its range, a GIF metadata block whose sub-blocks do not add
// up, a place beyond its range).
void checkPicture(const Picture& picture);

// The palette bytes (3 x n, blue green red) and alpha (empty or n) as colours.
std::vector<Rgba> coloursOf(std::span<const uint8_t> palette, std::span<const uint8_t> alpha);

// The colour count a picture's stream announces: 16 when its first frame's
// palette has at most 16 entries, else 256.
int pictureColourCount(const Picture& picture);

// The one image of a picture of one frame, as readPng and readGif give it:
// the frame's palette padded to 16 or 256 entries; a GIF frame composed on
// its canvas with the uncovered part transparent. picture: one frame, as a
// reader gives it. Fails with Problem::unsupportedGif for a GIF frame with
// no colour table or no entry left for the uncovered canvas.
Image singleImage(Picture&& picture);

// What a picture of one frame holds beyond its one image (singleImage) that
// a file written back from that image would lose and a user would miss.
// Not counted: how the file was encoded (interlacing, colour type and
// depth, a GIF's colour resolution and version, a frame rectangle, which
// singleImage composes on its canvas) and a GIF's background index, which
// shows nowhere once the uncovered canvas is transparent.
struct BeyondImage {
    size_t metadata = 0;  // metadata blocks
    bool delay = false;   // the frame's display time is not 0
    bool loop = false;    // a loop count: a GIF's NETSCAPE extension, an APNG's plays
    bool aspect = false;  // a GIF's pixel aspect ratio (aspect byte not 0)

    bool operator==(const BeyondImage&) const = default;
};
BeyondImage beyondImage(const Picture& picture);

// A picture of one frame covering the canvas that holds image (checked).
Picture pictureOf(Image&& image, FileKind kind);

}  // namespace tesmar
