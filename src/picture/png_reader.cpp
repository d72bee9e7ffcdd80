// PNG files as pictures: palette and grey files keep their numbers as
// indices; files with colour samples (RGB, alpha, 16 bits) are numbered by
// first appearance of each colour, over every frame. An animated PNG's later
// frames (fcTL and fdAT chunks, which libpng does not know) are decoded by
// libpng too, each as the file of its own that its chunks make; the
// ancillary chunks are kept with their place.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "common/failure.h"
#include "common/pixel_plane.h"
#include "picture/colour_numbers.h"
#include "picture/picture_form.h"
#include "picture/picture_io.h"
#include "picture/png_chunks.h"
#include "picture/png_decoding.h"

namespace tesmar {
namespace {

uint32_t packed(const Rgba& colour) {
    return uint32_t(colour.red) << 24 | uint32_t(colour.green) << 16 | uint32_t(colour.blue) << 8 | colour.alpha;
}

Rgba unpacked(uint32_t colour) {
    return Rgba{uint8_t(colour >> 24), uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
}

// The colour of pixel i of a file with colour samples, packed; fails when a
// 16-bit sample is not exact in 8 bits (its two bytes differ).
uint32_t colourAt(const DecodedPng& png, size_t i) {
    const int sampleBytes = png.bitDepth == 16 ? 2 : 1;
    const uint8_t* sample = png.rows.data() + i * size_t(png.channels * sampleBytes);
    uint16_t full[4] = {};  // at the file's depth, as tRNS gives it
    uint8_t eight[4] = {};
    for (int c = 0; c < png.channels; ++c) {
        if (sampleBytes == 2) {
            if (sample[2 * c] != sample[2 * c + 1]) fail(Problem::deepPng);
            full[c] = uint16_t(sample[2 * c] << 8 | sample[2 * c + 1]);
            eight[c] = sample[2 * c];
        } else {
            full[c] = eight[c] = sample[c];
        }
    }
    const bool grey = png.channels <= 2;
    const bool alphaChannel = png.channels == 2 || png.channels == 4;
    Rgba colour = grey ? Rgba{eight[0], eight[0], eight[0], 255} : Rgba{eight[0], eight[1], eight[2], 255};
    if (alphaChannel) colour.alpha = eight[png.channels - 1];
    if (png.transparent) {
        const TransparentSample& t = *png.transparent;
        const bool match = grey ? full[0] == t.grey : full[0] == t.red && full[1] == t.green && full[2] == t.blue;
        if (match) colour.alpha = 0;
    }
    return packed(colour);
}

// One fcTL chunk's fields.
struct FrameControl {
    uint32_t width, height, left, top;
    uint16_t delayNumerator, delayDenominator;
    uint8_t dispose, blend;
};

// The parts of the file an animation's later frames are made of, and the
// file's metadata, gathered in one walk over its chunks.
struct ChunkWalk {
    std::span<const uint8_t> header;  // IHDR data
    std::span<const uint8_t> palette;
    std::span<const uint8_t> transparency;
    bool animated = false;
    uint32_t frameCount = 0;
    uint32_t plays = 0;
    bool firstFrameHidden = true;
    std::vector<FrameControl> controls;           // of the frames after the image data
    std::vector<std::vector<uint8_t>> frameData;  // their fdAT data, joined
    std::vector<Metadata> metadata;
};

bool ancillary(uint32_t type) { return (type & 0x20000000) != 0; }

FrameControl frameControl(std::span<const uint8_t> data) {
    if (data.size() != 26) fail(Problem::invalidPng);
    const uint8_t* p = data.data();
    return FrameControl{readBe32(p + 4),
                        readBe32(p + 8),
                        readBe32(p + 12),
                        readBe32(p + 16),
                        uint16_t(p[20] << 8 | p[21]),
                        uint16_t(p[22] << 8 | p[23]),
                        p[24],
                        p[25]};
}

// still: fail with Problem::animatedPng at an animation control chunk.
ChunkWalk walkChunks(std::span<const uint8_t> png, bool still) {
    ChunkWalk walk;
    bool imageSeen = false;
    bool paletteSeen = false;
    uint32_t sequence = 0;
    const auto nextInSequence = [&](std::span<const uint8_t> data) {
        if (data.size() < 4 || readBe32(data.data()) != sequence) fail(Problem::invalidPng);
        ++sequence;
    };
    std::vector<PngChunk> chunks = pngChunks(png);
    for (const PngChunk& chunk : chunks) {
        const uint32_t type = chunk.type;
        if (type == chunkType("IHDR")) {
            walk.header = chunk.data;
        } else if (type == chunkType("PLTE")) {
            walk.palette = chunk.data;
            paletteSeen = true;
        } else if (type == chunkType("IDAT")) {
            imageSeen = true;
        } else if (type == chunkType("tRNS")) {
            walk.transparency = chunk.data;
        } else if (type == chunkType("acTL") && !imageSeen && !walk.animated) {
            if (still) fail(Problem::animatedPng);
            if (chunk.data.size() != 8) fail(Problem::invalidPng);
            walk.animated = true;
            walk.frameCount = readBe32(chunk.data.data());
            walk.plays = readBe32(chunk.data.data() + 4);
            if (walk.frameCount < 1 || walk.frameCount > maxFrames - 1 || walk.plays > 0x7FFFFFFF) {
                fail(Problem::invalidPng);
            }
        } else if (walk.animated && type == chunkType("fcTL")) {
            nextInSequence(chunk.data);
            const FrameControl control = frameControl(chunk.data);
            if (!imageSeen) {
                if (!walk.firstFrameHidden || !walk.controls.empty()) fail(Problem::invalidPng);
                walk.firstFrameHidden = false;
            }
            walk.controls.push_back(control);
            walk.frameData.emplace_back();
        } else if (walk.animated && type == chunkType("fdAT")) {
            nextInSequence(chunk.data);
            if (!imageSeen || walk.controls.empty() || (!walk.firstFrameHidden && walk.controls.size() == 1)) {
                fail(Problem::invalidPng);
            }
            walk.frameData.back().insert(walk.frameData.back().end(), chunk.data.begin() + 4, chunk.data.end());
        } else if (!still && (type == chunkType("acTL") || type == chunkType("fcTL") || type == chunkType("fdAT"))) {
            // Out of their places: an animation no two readers agree on, and
            // no metadata either (the writer makes these chunks itself).
            fail(Problem::invalidPng);
        } else if (ancillary(type)) {
            const int place = imageSeen ? pngAfterImage : paletteSeen ? pngBeforeImage : pngBeforePalette;
            walk.metadata.push_back(Metadata{type, std::vector<uint8_t>(chunk.data.begin(), chunk.data.end()), place});
        }
    }
    if (walk.animated && walk.controls.size() != walk.frameCount) fail(Problem::invalidPng);
    return walk;
}

// The file one later frame of an animation makes: the header with the
// frame's size, the palette and transparency, and its data as image data.
std::vector<uint8_t> frameFile(const ChunkWalk& walk, const FrameControl& control, std::span<const uint8_t> data) {
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> file(signature, signature + 8);
    std::vector<uint8_t> header(walk.header.begin(), walk.header.end());
    for (int i = 0; i < 4; ++i) {
        header[size_t(i)] = uint8_t(control.width >> (24 - 8 * i));
        header[size_t(4 + i)] = uint8_t(control.height >> (24 - 8 * i));
    }
    appendChunk(file, chunkType("IHDR"), header);
    if (!walk.palette.empty()) appendChunk(file, chunkType("PLTE"), walk.palette);
    if (!walk.transparency.empty()) appendChunk(file, chunkType("tRNS"), walk.transparency);
    appendChunk(file, chunkType("IDAT"), data);
    appendChunk(file, chunkType("IEND"), {});
    return file;
}

// Turns decoded frames into the picture's indices, one at a time, with one
// numbering of colours for all of them.
class FrameIndexer {
public:
    explicit FrameIndexer(const DecodedPng& first) : colourType_(first.colourType), bitDepth_(first.bitDepth) {
        if (colourType_ == PNG_COLOR_TYPE_PALETTE) {
            entries_ = first.palette;
        } else if (numberedByValue()) {
            const size_t levels = size_t(1) << bitDepth_;
            entries_.resize(levels);
            // The 2^depth levels spread over 0..255 (exactly, as 255 is a
            // multiple of 2^depth - 1 for these depths).
            for (size_t k = 0; k < levels; ++k) {
                const uint8_t grey = uint8_t(k * 255 / (levels - 1));
                entries_[k] = Rgba{grey, grey, grey, 255};
            }
            // A tRNS grey value beyond the depth matches no pixel.
            if (first.transparent && first.transparent->grey < levels) entries_[first.transparent->grey].alpha = 0;
        }
    }

    std::vector<uint8_t> indices(DecodedPng&& png) {
        if (colourType_ == PNG_COLOR_TYPE_PALETTE) {
            const size_t entries = entries_.size();
            if (std::any_of(png.rows.begin(), png.rows.end(), [&](uint8_t index) { return index >= entries; })) {
                fail(Problem::invalidPng);
            }
            return std::move(png.rows);
        }
        if (numberedByValue()) return std::move(png.rows);
        const size_t pixels = size_t(png.width) * size_t(png.height);
        std::vector<uint8_t> indices(pixels);
        for (size_t i = 0; i < pixels; ++i) {
            const int number = numbers_.numberOf(colourAt(png, i));
            if (number < 0) tooMany_ = true;
            indices[i] = uint8_t(number);
        }
        if (tooMany_) frames_.push_back(std::move(png));
        return indices;
    }

    bool tooManyColours() const { return tooMany_; }

    // The distinct colours of the frames given since the 257th appeared
    // together with the first 256, for the message.
    size_t distinctColours() const {
        std::vector<uint32_t> colours = numbers_.colours();
        for (const DecodedPng& png : frames_) {
            const size_t pixels = size_t(png.width) * size_t(png.height);
            for (size_t i = 0; i < pixels; ++i) colours.push_back(colourAt(png, i));
        }
        std::sort(colours.begin(), colours.end());
        return size_t(std::unique(colours.begin(), colours.end()) - colours.begin());
    }

    std::vector<Rgba> entries() const {
        if (colourType_ == PNG_COLOR_TYPE_PALETTE || numberedByValue()) return entries_;
        std::vector<Rgba> entries;
        for (uint32_t colour : numbers_.colours()) entries.push_back(unpacked(colour));
        return entries;
    }

private:
    bool numberedByValue() const { return colourType_ == PNG_COLOR_TYPE_GRAY && bitDepth_ <= 8; }

    int colourType_;
    int bitDepth_;
    std::vector<Rgba> entries_;
    ColourNumbers numbers_;
    bool tooMany_ = false;
    std::vector<DecodedPng> frames_;
};

Frame frameOf(const FrameControl& control, std::vector<uint8_t>&& pixels) {
    Frame frame;
    frame.left = int(control.left);
    frame.top = int(control.top);
    frame.width = int(control.width);
    frame.height = int(control.height);
    frame.pixels = std::move(pixels);
    frame.delayNumerator = control.delayNumerator;
    frame.delayDenominator = control.delayDenominator;
    frame.disposal = Disposal(control.dispose + 1);
    frame.blend = Blend(control.blend);
    return frame;
}

Picture pictureOf(std::span<const uint8_t> file, bool still) {
    DecodedPng first = decodePng(file);
    ChunkWalk walk = walkChunks(file, still);
    Picture picture;
    picture.kind = FileKind::png;
    picture.width = first.width;
    picture.height = first.height;
    picture.pngColourType = first.colourType;
    picture.metadata = std::move(walk.metadata);

    FrameIndexer indexer(first);
    Frame base;
    base.width = first.width;
    base.height = first.height;
    base.pixels = indexer.indices(std::move(first));
    uint64_t pixels = base.pixels.size();
    if (walk.animated) {
        picture.loop = int(walk.plays);
        picture.firstFrameHidden = walk.firstFrameHidden;
        if (!walk.firstFrameHidden) {
            const FrameControl& control = walk.controls.front();
            if (control.left != 0 || control.top != 0 || control.width != uint32_t(base.width) ||
                control.height != uint32_t(base.height) || control.dispose > 2 || control.blend > 1) {
                fail(Problem::invalidPng);
            }
            base = frameOf(control, std::move(base.pixels));
        }
    }
    picture.frames.push_back(std::move(base));
    for (size_t k = walk.firstFrameHidden ? 0 : 1; k < walk.controls.size(); ++k) {
        const FrameControl& control = walk.controls[k];
        const bool inside = control.width >= 1 && control.height >= 1 && control.left < uint32_t(picture.width) &&
                            control.top < uint32_t(picture.height) &&
                            control.width <= uint32_t(picture.width) - control.left &&
                            control.height <= uint32_t(picture.height) - control.top;
        if (!inside || control.dispose > 2 || control.blend > 1 || walk.frameData[k].empty()) {
            fail(Problem::invalidPng);
        }
        pixels += uint64_t(control.width) * control.height;
        if (pixels > maxPicturePixels) fail(Problem::tooLargePng);
        DecodedPng decoded = decodePng(frameFile(walk, control, walk.frameData[k]));
        walk.frameData[k] = {};
        picture.frames.push_back(frameOf(control, indexer.indices(std::move(decoded))));
    }
    if (indexer.tooManyColours()) fail(Problem::tooManyColoursPng, std::to_string(indexer.distinctColours()));

    for (const Rgba& entry : indexer.entries())
        picture.palette.insert(picture.palette.end(), {entry.blue, entry.green, entry.red});
    const std::vector<Rgba> entries = indexer.entries();
    if (std::any_of(entries.begin(), entries.end(), [](const Rgba& entry) { return entry.alpha != 255; })) {
        for (const Rgba& entry : entries) picture.alpha.push_back(entry.alpha);
    }
    return picture;
}

}  // namespace

Picture readPngPicture(std::span<const uint8_t> file) {
    return runStage(Problem::outOfMemory, [&] { return pictureOf(file, false); });
}

Image readPng(std::span<const uint8_t> file) {
    return runStage(Problem::outOfMemory, [&] { return singleImage(pictureOf(file, true)); });
}

}  // namespace tesmar
