// The 2.0 check value against zlib's CRC-32 of the same bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include "format2/image_check.h"

namespace tesmar::format2 {
namespace {

uint32_t zlibCrc(const std::vector<uint8_t>& bytes) {
    return uint32_t(crc32(crc32(0, nullptr, 0), bytes.data(), uInt(bytes.size())));
}

TEST(ImageCheck, IsTheCrc32OfPaletteAlphaAndPixels) {
    std::vector<uint8_t> palette(48);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 37);
    const std::vector<uint8_t> pixels{0, 15, 7, 7, 1, 2};
    std::vector<uint8_t> bytes = palette;
    bytes.insert(bytes.end(), 16, 255);  // no alpha table: every entry opaque
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    EXPECT_EQ(imageCheck(palette, {}, 16, pixels), zlibCrc(bytes));

    std::vector<uint8_t> alpha(16, 255);  // the same image with its opaque table written out
    EXPECT_EQ(imageCheck(palette, alpha, 16, pixels), zlibCrc(bytes));
    alpha[3] = 0;
    bytes[48 + 3] = 0;
    EXPECT_EQ(imageCheck(palette, alpha, 16, pixels), zlibCrc(bytes));
}

}  // namespace
}  // namespace tesmar::format2
