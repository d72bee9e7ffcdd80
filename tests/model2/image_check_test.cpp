// The 2.0 check value against zlib's CRC-32 of the same bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include "model2/image_check.h"

namespace tesmar::model2 {
namespace {

uint32_t zlibCrc(const std::vector<uint8_t>& bytes) {
    return uint32_t(crc32(crc32(0, nullptr, 0), bytes.data(), uInt(bytes.size())));
}

TEST(ImageCheck, IsTheCrc32OfPaletteAlphaAndPixels) {
    Format2Image image{3, 2, 16, std::vector<uint8_t>(48), {}, {0, 15, 7, 7, 1, 2}};
    for (size_t i = 0; i < image.palette.size(); ++i) image.palette[i] = uint8_t(i * 37);
    std::vector<uint8_t> bytes = image.palette;
    bytes.insert(bytes.end(), 16, 255);  // no alpha table: every entry opaque
    bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
    EXPECT_EQ(imageCheck(image), zlibCrc(bytes));

    image.alpha.assign(16, 255);  // the same image with its opaque table written out
    EXPECT_EQ(imageCheck(image), zlibCrc(bytes));
    image.alpha[3] = 0;
    bytes[48 + 3] = 0;
    EXPECT_EQ(imageCheck(image), zlibCrc(bytes));
}

}  // namespace
}  // namespace tesmar::model2
