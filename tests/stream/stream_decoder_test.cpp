// decodeStream's judgement of the data as a whole: a damaged version marker
// makes a 2.0 body read as a 1.x one, which has no check value; such a
// decoding explains only part of the data, and must fail instead of giving
// a wrong picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_data.h"
#include "tesmar/tesmar.h"

namespace tesmar::testing {
namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The damage seen on real files: every byte from offset 5 on zeroed, which
// takes the marker to 1.0 (the smallest of these leaves 8 of 76 bytes
// unexplained).
TEST(StreamDecoder, Format2WithItsVersionMarkerZeroedIsInvalid) {
    for (const char* name :
         {"originals/awstats_android.png", "originals/apache2_key.png", "originals/imagemagick_black.png",
          "images/xshisen_tile.bmp", "images/triplea_notfound.bmp"}) {
        SCOPED_TRACE(name);
        const Image image = readImage(bytesOf(dataFile(std::string("corpus/") + name)));
        std::vector<uint8_t> qvz = compress(image, {.format = FormatVersion::v2_0});
        std::fill(qvz.begin() + 5, qvz.end(), 0);
        try {
            decompress(qvz);
            ADD_FAILURE() << "decoded";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message, "invalid QVZ file.\n");
            EXPECT_NE(failure.exitCode, 0);
        }
    }
}

}  // namespace
}  // namespace tesmar::testing
