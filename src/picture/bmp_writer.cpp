// BMP writer: every output has the same shape (40-byte information header,
// a full 16- or 256-entry colour table, bottom-up rows), whatever the BMP
// that was compressed looked like.
#include "picture/bmp_writer.h"

#include <algorithm>
#include <new>
#include <string>

#include "common/failure.h"

namespace tesmar {
namespace {

constexpr size_t headerBytes = 54;

// Fields the image does not determine keep these values; among them the
// vertical resolution 4000, which is deliberately not matched to the
// horizontal one. The template's own file size (256118) is always replaced.
constexpr std::array<uint8_t, headerBytes> bmpHeaderTemplate = {
    0x42, 0x4D, 0x76, 0xE8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x76, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00,
    0x80, 0x02, 0x00, 0x00, 0x90, 0x01, 0x00, 0x00, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xA0, 0x0F, 0x00, 0x00, 0xA0, 0x0F, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

void putLe32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

}  // namespace

BmpImage buildBmpImage(const PixelPlane& plane, int colours, const PaletteTable& palette) {
    const int width = plane.width;
    const int height = plane.height;
    const size_t stride = size_t(rowStride(width, colours));
    BmpImage image;
    image.headerSize = headerBytes + 4 * size_t(colours);
    image.pixelSize = stride * size_t(height);

    try {
        image.bytes.assign(image.headerSize + image.pixelSize, 0);
    } catch (const std::bad_alloc&) {
        fail(Problem::decoderOutOfMemory);
    }
    uint8_t* out = image.bytes.data();

    // All sizes are below 2^32: at most 1078 + 4096 x maxImageSide bytes.
    std::copy(bmpHeaderTemplate.begin(), bmpHeaderTemplate.end(), out);
    putLe32(out + 2, uint32_t(image.headerSize + image.pixelSize));
    putLe32(out + 10, uint32_t(image.headerSize));
    putLe32(out + 18, uint32_t(width));
    putLe32(out + 22, uint32_t(height));
    putLe32(out + 34, uint32_t(image.pixelSize));
    putLe32(out + 38, uint32_t(4 * colours));
    out[28] = colours == 16 ? 4 : 8;
    putLe32(out + 46, uint32_t(colours));

    for (int k = 0; k < colours; ++k) {
        uint8_t* entry = out + headerBytes + 4 * size_t(k);
        entry[0] = palette[size_t(3 * k)];
        entry[1] = palette[size_t(3 * k + 1)];
        entry[2] = palette[size_t(3 * k + 2)];
        // entry[3] stays 0, whatever the compressed BMP held there.
    }

    // Rows go bottom-up straight into the zeroed buffer, so padding stays 0.
    for (int y = height - 1; y >= 0; --y) {
        uint8_t* row = out + image.headerSize + size_t(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const uint8_t v = plane.at(x, y);
            if (colours == 256)
                row[x] = v;
            else if (x % 2 == 0)
                row[x / 2] = uint8_t(v << 4);
            else
                row[x / 2] = uint8_t(row[x / 2] + v);
        }
    }
    return image;
}

}  // namespace tesmar
