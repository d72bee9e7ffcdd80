// PNG files as palette images: palette and grey files keep their numbers as
// indices; files with colour samples (RGB, alpha, 16 bits) are numbered by
// first appearance of each colour.
#include <png.h>

#include <algorithm>
#include <new>
#include <string>

#include "common/failure.h"
#include "picture/colour_numbers.h"
#include "picture/picture_io.h"
#include "picture/png_decoding.h"

namespace tesmar {
namespace {

Image paletteFile(DecodedPng&& png) {
    const size_t entries = png.palette.size();
    if (std::any_of(png.rows.begin(), png.rows.end(), [&](uint8_t index) { return index >= entries; })) {
        fail(Problem::invalidPng);
    }
    return paletteImage(png.width, png.height, png.palette, std::move(png.rows));
}

// Grey files of 1..8 bits: the 2^depth levels spread over 0..255 (exactly, as
// 255 is a multiple of 2^depth - 1 for these depths).
Image greyFile(DecodedPng&& png) {
    const size_t levels = size_t(1) << png.bitDepth;
    std::vector<Rgba> entries(levels);
    for (size_t k = 0; k < levels; ++k) {
        const uint8_t grey = uint8_t(k * 255 / (levels - 1));
        entries[k] = Rgba{grey, grey, grey, 255};
    }
    // A tRNS grey value beyond the depth matches no pixel.
    if (png.transparent && png.transparent->grey < levels) entries[png.transparent->grey].alpha = 0;
    return paletteImage(png.width, png.height, entries, std::move(png.rows));
}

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

[[noreturn]] void failTooManyColours(const DecodedPng& png) {
    const size_t pixels = size_t(png.width) * size_t(png.height);
    std::vector<uint32_t> colours(pixels);
    for (size_t i = 0; i < pixels; ++i) colours[i] = colourAt(png, i);
    std::sort(colours.begin(), colours.end());
    const size_t distinct = size_t(std::unique(colours.begin(), colours.end()) - colours.begin());
    fail(Problem::tooManyColoursPng, std::to_string(distinct));
}

Image colourFile(const DecodedPng& png) {
    const size_t pixels = size_t(png.width) * size_t(png.height);
    std::vector<uint8_t> indices(pixels);
    ColourNumbers numbers;
    for (size_t i = 0; i < pixels; ++i) {
        const int number = numbers.numberOf(colourAt(png, i));
        if (number < 0) failTooManyColours(png);
        indices[i] = uint8_t(number);
    }
    std::vector<Rgba> entries;
    for (uint32_t colour : numbers.colours()) entries.push_back(unpacked(colour));
    return paletteImage(png.width, png.height, entries, std::move(indices));
}

}  // namespace

Image readPng(std::span<const uint8_t> file) {
    try {
        DecodedPng png = decodePng(file);
        if (png.colourType == PNG_COLOR_TYPE_PALETTE) return paletteFile(std::move(png));
        if (png.colourType == PNG_COLOR_TYPE_GRAY && png.bitDepth <= 8) return greyFile(std::move(png));
        return colourFile(png);
    } catch (const std::bad_alloc&) {
        fail(Problem::outOfMemory);
    }
}

}  // namespace tesmar
