// BMP reader: trusts the file's layout (rows at the end, colour table in
// between) over the header's offsets, so odd headers still read correctly.
#include "picture/bmp_reader.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "common/failure.h"

namespace tesmar {
namespace {

constexpr int headerBytes = 38;  // nothing after the compression field's first byte is needed
constexpr int64_t fileHeaderBytes = 14;
constexpr int maxPaletteEntries = 256;

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Signed bytes between the end of the information header and the pixel rows.
// 64-bit: infoHeaderSize may be near 2^32, and a short file makes this negative.
int64_t colourTableBytes(const BmpInfo& info) {
    return info.fileSize - fileHeaderBytes - int64_t(info.infoHeaderSize) -
           rowStride(info.width, info.colours) * info.height;
}

}  // namespace

int64_t rowStride(int width, int colours) {
    const int64_t pixelBytes = colours == 16 ? (int64_t(width) + 1) / 2 : int64_t(width);
    return (pixelBytes + 3) / 4 * 4;
}

BmpInfo readBmpHeader(const ByteSource& file) {
    uint8_t header[headerBytes];
    if (file.readAt(0, header, headerBytes) < size_t(headerBytes)) fail(Problem::invalidBmp);
    if (header[0] != 'B' || header[1] != 'M') fail(Problem::invalidBmp);
    // Only the first byte of the compression field decides; the other three
    // are not looked at.
    if (header[30] != 0) fail(Problem::unsupportedBmp);

    BmpInfo info;
    switch (le16(header + 28)) {
    case 4:
        info.colours = 16;
        break;
    case 8:
        info.colours = 256;
        break;
    default:
        fail(Problem::unsupportedBmp);
    }
    info.fileSize = file.size();
    info.infoHeaderSize = le32(header + 14);
    info.width = int32_t(le32(header + 18));
    info.height = int32_t(le32(header + 22));
    if (info.width > maxImageSide || info.height > maxImageSide) fail(Problem::tooLargeBmp);
    // Top-down (negative height) and empty images: the stream cannot carry
    // them and the colour-table arithmetic does not hold for them.
    if (info.width <= 0 || info.height <= 0) fail(Problem::unsupportedBmp);
    return info;
}

PaletteTable readBmpPalette(const ByteSource& file, const BmpInfo& info) {
    PaletteTable palette{};
    const int64_t entries = colourTableBytes(info) / 4;  // truncates toward zero
    if (entries <= 0) return palette;
    // Entries past 256 have no place in the table. They lie inside the file by
    // construction of the count, so skipping them loses no end-of-file check.
    const int stored = int(std::min<int64_t>(entries, maxPaletteEntries));
    uint8_t raw[4 * maxPaletteEntries];
    const size_t want = size_t(4 * stored);
    if (file.readAt(fileHeaderBytes + int64_t(info.infoHeaderSize), raw, want) < want) fail(Problem::invalidBmp);
    for (int k = 0; k < stored; ++k) {
        // Blue, green, red; the reserved fourth byte is dropped.
        palette[size_t(3 * k)] = raw[4 * k];
        palette[size_t(3 * k + 1)] = raw[4 * k + 1];
        palette[size_t(3 * k + 2)] = raw[4 * k + 2];
    }
    return palette;
}

PixelPlane readBmpPixels(const ByteSource& file, const BmpInfo& info) {
    PixelPlane plane;
    const int64_t stride = rowStride(info.width, info.colours);
    std::vector<uint8_t> row;
    try {
        plane = PixelPlane(info.width, info.height);
        row.resize(size_t(stride));
    } catch (const std::bad_alloc&) {
        fail(Problem::outOfMemory);
    }
    // The rows are the last stride x height bytes whatever the header's pixel
    // offset says; a file shorter than that gives a negative start, which the
    // source answers with a short read.
    const int64_t start = info.fileSize - stride * info.height;
    for (int i = 0; i < info.height; ++i) {
        if (file.readAt(start + stride * i, row.data(), row.size()) < row.size()) fail(Problem::invalidBmp);
        const int y = info.height - 1 - i;  // the first stored row is the bottom one
        if (info.colours == 16) {
            // High nibble first; the low half of an odd width's last byte is unused.
            for (int x = 0; x < info.width; ++x) {
                const uint8_t packed = row[size_t(x / 2)];
                plane.setPixel(x, y, x % 2 == 0 ? uint8_t(packed >> 4) : uint8_t(packed & 0x0F));
            }
        } else {
            std::copy_n(row.begin(), info.width, plane.pixels.begin() + int64_t(y) * info.width);
        }
    }
    return plane;
}

}  // namespace tesmar
