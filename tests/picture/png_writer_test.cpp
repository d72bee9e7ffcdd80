// The PNG writer, read back with libpng directly: a palette file of 4 or 8
// bits with every entry, tRNS only as far as it is needed, zlib's best level.
#include <gtest/gtest.h>

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "picture/picture_fixture.h"
#include "picture/picture_io.h"

namespace tesmar {
namespace {

using testing::Bytes;

// What libpng reports about a file, pixels as one index a byte.
struct WrittenPng {
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    std::vector<uint8_t> plteRgb;
    std::vector<uint8_t> trns;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> zlibHeader;  // CMF and FLG: the first two bytes of the image data
};

// State for readBytes: the file, which is borrowed and has to outlive the reading, and the
// position of the next unread byte.
struct Reading {
    const Bytes* bytes;
    size_t at;
};

// libpng's read callback. It has no return value and must deliver exactly count bytes, so running
// out of data can only be reported through png_error, which does not return.
void readBytes(png_structp png, png_bytep out, size_t count) {
    auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
    // at never passes the size, because it advances only after this check, so the subtraction
    // cannot wrap.
    if (count > reading->bytes->size() - reading->at) png_error(png, "short");
    std::memcpy(out, reading->bytes->data() + reading->at, count);
    reading->at += count;
}

// Parses a written file with libpng alone, so that a mistake shared by this project's reader and
// writer cannot hide.
WrittenPng inspect(const Bytes& bytes) {
    WrittenPng written;
    const size_t idat = testing::chunkOffset(bytes, "IDAT");
    // A chunk starts with 4 bytes of length and 4 of type, so its data begins 8 bytes in.
    written.zlibHeader = {bytes[idat + 8], bytes[idat + 9]};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, testing::fixtureFailed, nullptr);
    png_infop info = png_create_info_struct(png);
    Reading reading{&bytes, 0};
    png_set_read_fn(png, &reading, readBytes);
    png_read_info(png, info);
    // Depth, colour type and interlacing are taken before the packing below is applied, since
    // png_read_update_info changes info to describe the unpacked rows and would report 8 bits for
    // a 4-bit file.
    written.bitDepth = png_get_bit_depth(png, info);
    written.colourType = png_get_color_type(png, info);
    written.interlace = png_get_interlace_type(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    png_get_PLTE(png, info, &palette, &entries);
    for (int k = 0; k < entries; ++k)
        written.plteRgb.insert(written.plteRgb.end(), {palette[k].red, palette[k].green, palette[k].blue});
    png_bytep alpha = nullptr;
    int alphaEntries = 0;
    // Without a tRNS chunk the call returns 0 and trns stays empty. Otherwise its length is that
    // of the stored chunk, which lets the tests see where it was cut. The values are copied
    // because libpng owns the array until the destroy call.
    if (png_get_tRNS(png, info, &alpha, &alphaEntries, nullptr) != 0) written.trns.assign(alpha, alpha + alphaEntries);
    // Unpacks 4-bit indices to one a byte. It has to be requested before png_read_update_info, and
    // the width * height buffer below relies on it.
    png_set_packing(png);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    written.pixels.resize(size_t(width) * height);
    // A single pass over the rows is enough for files that are not interlaced, which is how the
    // writer is expected to store them.
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, written.pixels.data() + y * width, nullptr);
    // Reads on to IEND, so errors in the end of the file are reported as well.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return written;
}

// Builds a valid image without an alpha table. Entry k is blue k, green k + 1, red k + 2, wrapping
// at 256, so the channels differ and a swapped order is noticed.
Image numberedImage(int width, int height, int colours) {
    Image image;
    image.width = width;
    image.height = height;
    image.colours = colours;
    for (int k = 0; k < colours; ++k)
        image.palette.insert(image.palette.end(), {uint8_t(k), uint8_t(k + 1), uint8_t(k + 2)});
    for (int i = 0; i < width * height; ++i) image.pixels.push_back(uint8_t((i * 5) % colours));
    return image;
}

TEST(PngWriter, SixteenColoursAsFourBitsWithTheNeededTransparency) {
    Image image = numberedImage(7, 3, 16);  // odd width: a half-used last byte
    image.alpha.assign(16, 255);
    image.alpha[2] = 0;
    image.alpha[5] = 77;
    const WrittenPng written = inspect(writePng(image));
    EXPECT_EQ(written.bitDepth, 4);
    EXPECT_EQ(written.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(written.interlace, PNG_INTERLACE_NONE);
    // Asserted, not expected, because the next check reads the first six bytes.
    ASSERT_EQ(written.plteRgb.size(), 48u);
    EXPECT_EQ((std::vector<uint8_t>(written.plteRgb.begin(), written.plteRgb.begin() + 6)),
              (std::vector<uint8_t>{2, 1, 0, 3, 2, 1}));  // Image holds blue, green, red
    // The chunk ends at the last entry that is not opaque: entry 5 gives six values, and the ten
    // 255s after it are left out.
    EXPECT_EQ(written.trns, (std::vector<uint8_t>{255, 255, 0, 255, 255, 77}));
    EXPECT_EQ(written.pixels, image.pixels);
    EXPECT_EQ(written.zlibHeader[1] >> 6, 3);  // FLEVEL: the best compression levels
}

// The 20 pixels use only 20 of the 256 entries, yet the whole palette must be written, so unused
// entries survive a round trip.
TEST(PngWriter, TwoHundredFiftySixColoursAsEightBitsWithEveryEntry) {
    Image image = numberedImage(5, 4, 256);
    const WrittenPng written = inspect(writePng(image));
    EXPECT_EQ(written.bitDepth, 8);
    ASSERT_EQ(written.plteRgb.size(), 768u);
    // Entry 255 is blue 255, green 0, red 1 after wrapping, so the file ends with 1, 0, 255.
    EXPECT_EQ((std::vector<uint8_t>(written.plteRgb.end() - 3, written.plteRgb.end())),
              (std::vector<uint8_t>{1, 0, 255}));
    EXPECT_TRUE(written.trns.empty());
    EXPECT_EQ(written.pixels, image.pixels);

    image.alpha.assign(256, 255);  // opaque throughout: no tRNS either
    EXPECT_TRUE(inspect(writePng(image)).trns.empty());
}

TEST(PngWriter, RefusesImagesNoReaderGives) {
    // Gives exit code and message as one string, or "written" when nothing is thrown, so an
    // accepted image fails the comparison visibly.
    const auto failure = [](const Image& image) {
        try {
            writePng(image);
        } catch (const Failure& f) {
            return std::to_string(f.exitCode) + " " + f.message;
        }
        return std::string("written");
    };
    Image image = numberedImage(2, 2, 16);
    // An alpha table is either empty or has one value per colour; 15 for 16 colours is neither.
    image.alpha.assign(15, 0);
    EXPECT_EQ(failure(image), "9 invalid BMP file.\n");
    image = numberedImage(2, 2, 16);
    // The first index beyond 16 colours. It also would not fit in the 4 bits such an image is
    // stored with.
    image.pixels[3] = 16;
    EXPECT_EQ(failure(image), "9 invalid BMP file.\n");
    // One more than the 4095 pixels a side that the PNG reader accepts.
    image = numberedImage(4096, 1, 16);
    EXPECT_EQ(failure(image), "9 too large BMP file.\n");
}

}  // namespace
}  // namespace tesmar
