// The stream header: fields and version markers as coded, and the headers a
// reader refuses.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "layout/stream_header.h"
#include "picture/bmp_fixture.h"
#include "support/coded_stream.h"

namespace tesmar {
namespace {

using testing::codedStream;
using testing::failureOf;
using testing::StreamReader;

// The header's fields read back one uniform value at a time: the version
// marker is one flag 0 for 1.0, the flags 1, 0, 0 for 1.1, 1, 1, 0 for 2.0
// and 1, 1, 1, 0 for 2.1; 2.x opens its body with the colour count instead.
TEST(StreamHeader, FieldsAndVersionMarkerAsCoded) {
    struct Case {
        StreamHeader header;
        std::vector<uint32_t> flags;  // version marker, then the colour count flag
        int fourth = -1;              // 2.x's fourth marker flag, -1: none
    };
    const Case cases[] = {
        {{1, 1, FormatVersion::v1_0, 16}, {0, 0}},
        {{24, 10, FormatVersion::v1_1, 16}, {1, 0, 0, 0}},
        {{4095, 4095, FormatVersion::v1_1, 256}, {1, 0, 0, 1}},
        {{640, 1, FormatVersion::v1_0, 256}, {0, 1}},
        {{7, 3, FormatVersion::v2_0, 16}, {1, 1, 0}},
        {{9, 4095, FormatVersion::v2_1, 16}, {1, 1, 1}, 0},  // the fourth flag: total 2 as well
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.header.width << " x " << c.header.height);
        const std::vector<uint8_t> bytes = codedStream([&](ArithmeticEncoder& e) { writeStreamHeader(e, c.header); });
        {
            StreamReader reader(bytes);
            EXPECT_EQ(reader.decoder.decodeUniform(4096), uint32_t(c.header.width));
            EXPECT_EQ(reader.decoder.decodeUniform(4096), uint32_t(c.header.height));
            for (uint32_t flag : c.flags) EXPECT_EQ(reader.decoder.decodeUniform(2), flag);
            if (c.fourth >= 0) {
                EXPECT_EQ(reader.decoder.decodeUniform(2), uint32_t(c.fourth));
            }
        }
        StreamReader reader(bytes);
        const StreamHeader read = readStreamHeader(reader.decoder);
        EXPECT_EQ(read.width, c.header.width);
        EXPECT_EQ(read.height, c.header.height);
        EXPECT_EQ(read.version, c.header.version);
        EXPECT_EQ(read.colours, c.header.colours);
    }
}

TEST(StreamHeader, RejectsUnknownVersionsAndEmptyImages) {
    struct Case {
        const char* what;
        std::vector<std::array<uint32_t, 2>> fields;  // (value, total) in coding order
        std::string message;
    };
    const std::string unsupported = "no support QVZ format.\n";
    const std::string invalid = "invalid QVZ file.\n";
    const Case cases[] = {
        {"version flags 1, 1, 1, 1", {{4, 4096}, {4, 4096}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {0, 2}}, unsupported},
        {"version flags 1, 0, 1", {{4, 4096}, {4, 4096}, {1, 2}, {0, 2}, {1, 2}, {0, 2}}, unsupported},
        {"2.0 of width 0", {{0, 4096}, {4, 4096}, {1, 2}, {1, 2}, {0, 2}, {0, 2}}, invalid},
        {"width 0", {{0, 4096}, {4, 4096}, {1, 2}, {0, 2}, {0, 2}, {0, 2}}, invalid},
        {"height 0", {{4, 4096}, {0, 4096}, {0, 2}, {1, 2}}, invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = codedStream([&](ArithmeticEncoder& e) {
            for (auto [value, total] : c.fields) e.encodeUniform(value, total);
        });
        StreamReader reader(bytes);
        auto failure = failureOf([&] { readStreamHeader(reader.decoder); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message, c.message);
        EXPECT_EQ(failure->exitCode, 9);
    }
}

}  // namespace
}  // namespace tesmar
