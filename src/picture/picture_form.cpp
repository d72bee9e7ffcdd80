// The multi-frame picture: its check and its conversions to and from the
// single image.
#include "picture/picture_form.h"

#include <algorithm>

#include "common/failure.h"
#include "common/messages.h"
#include "picture/image_form.h"
#include "picture/png_chunks.h"

namespace tesmar {
namespace {

// Guards and converts pictures held as palette indices. checkPicture tests the canvas fields
// first, then each frame, then the metadata, and the first rule broken decides which Problem is
// raised. singleImage turns the first frame into a plain image, and pictureOf wraps an image as a
// one-frame picture. Palettes are stored as blue, green, red byte triples, at most 256 of them,
// which coloursOf reorders into Rgba. The conversions index palettes and copy rows without testing
// bounds, so they rely on pictures that already keep checkPicture's rules.
bool paletteFits(const std::vector<uint8_t>& palette) { return palette.size() % 3 == 0 && palette.size() <= 768; }

// A GIF extension's data: sub-blocks of 1..255 bytes, each after its length.
bool wellFormedBlocks(const std::vector<uint8_t>& data) {
    // Hops from length byte to length byte: lengths 2 and 1 in five bytes take at from 0 to 3 to
    // 5, which fits, while a length of 3 with two bytes after it overshoots to 4. A zero length is
    // refused because GIF uses it to end the chain. Empty data passes.
    size_t at = 0;
    while (at < data.size()) {
        if (data[at] == 0) return false;
        at += 1 + size_t(data[at]);
    }
    return at == data.size();
}

bool pngChunkType(uint32_t tag) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        // The cast keeps the low byte of the shifted tag, so the letters are tested from the high
        // byte down.
        const char letter = char(tag >> shift);
        if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) return false;
    }
    return true;
}

void checkFrame(const Picture& picture, const Frame& frame) {
    if (frame.width > maxImageSide || frame.height > maxImageSide) fail(Problem::tooLargeBmp);
    if (frame.width < 1 || frame.height < 1) fail(Problem::unsupportedBmp);
    // Subtracting the frame's size from the canvas avoids the overflow that left + width could
    // cause. A frame 4 wide on a canvas 10 wide may start at 6 at most; a frame wider than the
    // canvas makes the limit negative, which no accepted left can meet.
    const bool inside = frame.left >= 0 && frame.top >= 0 && frame.left <= picture.width - frame.width &&
                        frame.top <= picture.height - frame.height;
    if (!inside || frame.pixels.size() != size_t(frame.width) * size_t(frame.height)) fail(Problem::invalidBmp);
    if (!paletteFits(frame.palette) || frame.transparent < -1 || frame.transparent > 255 ||
        uint8_t(frame.disposal) > 7 || uint8_t(frame.blend) > 1) {
        fail(Problem::invalidBmp);
    }
    // A frame's own palette replaces the picture's instead of extending it. With both empty,
    // entries is 0 and every index fails. The size test above has ensured at least one pixel, so
    // max_element has something to point to.
    const size_t entries = (frame.palette.empty() ? picture.palette : frame.palette).size() / 3;
    if (*std::max_element(frame.pixels.begin(), frame.pixels.end()) >= entries) fail(Problem::invalidBmp);
}

// A BMP picture leaves fits false, so a single metadata block is enough to refuse it. For a GIF,
// place may equal the number of frames, one past the last frame's index.
void checkMetadata(const Picture& picture, const Metadata& block) {
    bool fits = false;
    switch (picture.kind) {
    case FileKind::png:
        // Ancillary (the first letter in lower case), and none the writer makes itself.
        fits = pngChunkType(block.tag) && (block.tag & 0x20000000) != 0 && block.tag != chunkType("tRNS") &&
               block.tag != chunkType("acTL") && block.tag != chunkType("fcTL") && block.tag != chunkType("fdAT") &&
               block.place >= pngBeforePalette && block.place <= pngAfterImage && block.data.size() <= 0x7FFFFFFF;
        break;
    case FileKind::gif:
        // Any label but the graphic control's, which the frames' fields hold.
        fits = block.tag <= 255 && block.tag != 0xF9 && block.place >= 0 &&
               size_t(block.place) <= picture.frames.size() && wellFormedBlocks(block.data);
        break;
    case FileKind::bmp:
        break;
    }
    if (!fits) fail(Problem::invalidBmp);
}

}  // namespace

void checkPicture(const Picture& picture) {
    if (picture.width > maxImageSide || picture.height > maxImageSide) fail(Problem::tooLargeBmp);
    if (picture.width < 1 || picture.height < 1 || picture.frames.empty() || picture.frames.size() > maxFrames) {
        fail(Problem::unsupportedBmp);
    }
    if (uint32_t(picture.kind) > uint32_t(FileKind::gif)) fail(Problem::unsupportedBmp);
    // The frames' sides are not checked yet, so they are clamped: a width of -1 would otherwise
    // become a huge unsigned number. Clamped to 0 it adds nothing here and is left for checkFrame
    // to refuse.
    uint64_t pixels = 0;
    for (const Frame& frame : picture.frames) {
        pixels +=
            uint64_t(std::clamp(frame.width, 0, maxImageSide)) * uint64_t(std::clamp(frame.height, 0, maxImageSide));
    }
    if (pixels > maxPicturePixels) fail(Problem::tooLargeBmp);
    if (!paletteFits(picture.palette) ||
        (!picture.alpha.empty() && picture.alpha.size() != picture.palette.size() / 3)) {
        fail(Problem::invalidBmp);
    }
    const bool gif = picture.kind == FileKind::gif;
    const bool png = picture.kind == FileKind::png;
    // A loop of -1 means no loop count. A PNG needs the picture's palette because frame palettes
    // are refused below for all but GIF, and a hidden first frame needs another frame to show.
    const bool ranges = picture.loop >= -1 && picture.loop <= (gif ? 65535 : 0x7FFFFFFF) &&
                        (png || !picture.firstFrameHidden) && picture.background >= 0 && picture.background <= 255 &&
                        picture.colourResolution >= 1 && picture.colourResolution <= 8 && picture.pngColourType >= 0 &&
                        picture.pngColourType <= 6 && (picture.kind != FileKind::bmp || picture.frames.size() == 1) &&
                        (!png || !picture.palette.empty()) && (!picture.firstFrameHidden || picture.frames.size() > 1);
    if (!ranges) fail(Problem::invalidBmp);
    for (const Frame& frame : picture.frames) {
        if (!gif && !frame.palette.empty()) fail(Problem::invalidBmp);
        checkFrame(picture, frame);
    }
    // The frame the image data holds covers the canvas.
    const Frame& first = picture.frames.front();
    if (!gif && (first.width != picture.width || first.height != picture.height)) fail(Problem::invalidBmp);
    for (size_t k = 0; k < picture.metadata.size(); ++k) {
        checkMetadata(picture, picture.metadata[k]);
        // Places must not decrease, but blocks may share one: 0, 1, 1, 3 passes and 0, 2, 1 fails.
        if (k > 0 && picture.metadata[k].place < picture.metadata[k - 1].place) fail(Problem::invalidBmp);
    }
}

// Bytes 10, 20, 30 become red 30, green 20, blue 10. A non-empty alpha must have a value for each
// colour, since it is read by the same index.
std::vector<Rgba> coloursOf(std::span<const uint8_t> palette, std::span<const uint8_t> alpha) {
    std::vector<Rgba> colours(palette.size() / 3);
    for (size_t k = 0; k < colours.size(); ++k) {
        colours[k] =
            Rgba{palette[3 * k + 2], palette[3 * k + 1], palette[3 * k], alpha.empty() ? uint8_t(255) : alpha[k]};
    }
    return colours;
}

namespace {

// A palette entry for the canvas a GIF frame leaves uncovered, with alpha 0:
// one added after the table, in the global background colour, or else an
// entry no pixel uses.
int uncoveredEntry(const Picture& picture, const Frame& frame, std::vector<Rgba>& entries) {
    // The new entry goes last, so existing pixel indices keep their meaning. A table of 16 grows
    // to 17, which makes the final image one of 256 colours.
    if (entries.size() < 256) {
        Rgba background{0, 0, 0, 0};
        const std::vector<Rgba> global = coloursOf(picture.palette, {});
        if (size_t(picture.background) < global.size()) {
            background = global[size_t(picture.background)];
            background.alpha = 0;
        }
        entries.push_back(background);
        return int(entries.size()) - 1;
    }
    // The table is full, so an entry is reused; clearing its alpha changes no pixel of the frame
    // because none refers to it.
    std::vector<bool> used(256, false);
    for (uint8_t index : frame.pixels) used[index] = true;
    const auto unused = std::find(used.begin(), used.end(), false);
    if (unused == used.end()) fail(Problem::unsupportedGif);
    const int index = int(unused - used.begin());
    entries[size_t(index)].alpha = 0;
    return index;
}

}  // namespace

// Consumes the picture: where the frame fills the canvas its pixels are moved into the result, not
// copied.
Image singleImage(Picture&& picture) {
    Frame& frame = picture.frames.front();
    if (picture.kind != FileKind::gif) {
        return paletteImage(picture.width, picture.height, coloursOf(picture.palette, picture.alpha),
                            std::move(frame.pixels));
    }
    const std::vector<uint8_t>& table = frame.palette.empty() ? picture.palette : frame.palette;
    if (table.empty()) fail(Problem::unsupportedGif);
    std::vector<Rgba> entries = coloursOf(table, {});
    // An index outside the table marks no pixel.
    const bool transparent = frame.transparent >= 0 && size_t(frame.transparent) < entries.size();
    if (transparent) entries[size_t(frame.transparent)].alpha = 0;
    const bool covered = frame.width == picture.width && frame.height == picture.height;
    if (covered) return paletteImage(picture.width, picture.height, entries, std::move(frame.pixels));

    // uncoveredEntry may append to entries or change one, so it has to run before entries is
    // handed to paletteImage.
    const int fill = transparent ? frame.transparent : uncoveredEntry(picture, frame, entries);
    std::vector<uint8_t> canvas(size_t(picture.width) * size_t(picture.height), uint8_t(fill));
    // On a canvas 4 wide, a 2 x 2 frame at left 1, top 1 has its rows copied to offsets 5 and 9.
    for (int y = 0; y < frame.height; ++y) {
        std::copy_n(frame.pixels.begin() + ptrdiff_t(size_t(y) * size_t(frame.width)), frame.width,
                    canvas.begin() + ptrdiff_t(size_t(frame.top + y) * size_t(picture.width) + size_t(frame.left)));
    }
    return paletteImage(picture.width, picture.height, entries, std::move(canvas));
}

BeyondImage beyondImage(const Picture& picture) {
    const Frame& frame = picture.frames.front();
    return {picture.metadata.size(), frame.delayNumerator != 0, picture.loop >= 0,
            picture.kind == FileKind::gif && picture.aspect != 0};
}

// 48 bytes are 16 entries of three bytes; 17 entries take 51 and give 256.
int pictureColourCount(const Picture& picture) {
    const Frame& first = picture.frames.front();
    return (first.palette.empty() ? picture.palette : first.palette).size() <= 48 ? 16 : 256;
}

// The image is checked before its buffers are moved out. Fields not set here keep the defaults of
// Picture and Frame.
Picture pictureOf(Image&& image, FileKind kind) {
    checkImage(image);
    Picture picture;
    picture.kind = kind;
    picture.width = image.width;
    picture.height = image.height;
    picture.palette = std::move(image.palette);
    picture.alpha = std::move(image.alpha);
    Frame frame;
    frame.width = image.width;
    frame.height = image.height;
    frame.pixels = std::move(image.pixels);
    picture.frames.push_back(std::move(frame));
    return picture;
}

}  // namespace tesmar
