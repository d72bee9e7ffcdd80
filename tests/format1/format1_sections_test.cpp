// The 1.x sections: weight quantisation, the weight rows a reader refuses, and
// the colour order.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "format1/format1_sections.h"
#include "picture/bmp_fixture.h"
#include "support/coded_stream.h"

namespace tesmar {
namespace {

using testing::codedStream;
using testing::failureOf;
using testing::StreamReader;

// One row of the table set as given, every other row the equal start.
LambdaTable tableWithRow(int r, std::vector<double> row) {
    LambdaTable table{};
    for (int n = 0; n < 8; ++n) {
        for (int i = 0; i <= n; ++i) table[size_t(n)][size_t(i)] = 1.0 / double(n + 1);
    }
    for (size_t i = 0; i < row.size(); ++i) table[size_t(r)][i] = row[i];
    return table;
}

// Quantisation of one row: the coded q_0..q_(r-1), then the last weight as the
// decoder rebuilds it; the writer's replaced table must equal what is read.
TEST(WeightSection, QuantisesCodesAndReadsBackEachRow) {
    struct Case {
        const char* what;
        int row;
        std::vector<double> weights;
        std::vector<uint32_t> coded;
        double last;
    };
    const Case cases[] = {
        {"truncated toward zero", 2, {0.25, 0.3333333, 0.4166667}, {16384, 21845}, 27307.0 / 65536},
        {"all zero: q_0 raised to 1", 3, {0.0, 0.0, 0.0, 0.0}, {1, 0, 0}, 65535.0 / 65536},
        {"all zero, depth 7", 7, std::vector<double>(8, 0.0), {1, 0, 0, 0, 0, 0, 0}, 65535.0 / 65536},
        {"weight 0 of 1.0 clamped to 65535", 7, {1.0, 0, 0, 0, 0, 0, 0, 0}, {65535, 0, 0, 0, 0, 0, 0}, 1.0 / 65536},
        {"a middle weight of 1.0 clamped", 2, {0.0, 1.0, 0.0}, {1, 65535}, 0.0},
        {"negative weights become 0", 2, {0.5, -0.25, 0.75}, {32768, 0}, 0.5},
        {"negative remainder taken from the first largest middle weight",
         3,
         {0.0, 0.5, 0.5, 0.0},
         {1, 32767, 32768},
         0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LambdaTable written = tableWithRow(c.row, c.weights);
        const std::vector<uint8_t> bytes = codedStream([&](ArithmeticEncoder& e) { writeWeights(e, written); });
        {
            StreamReader reader(bytes);
            for (int r = 0; r < 8; ++r) {
                for (int k = 0; k < r; ++k) {
                    const uint32_t q = reader.decoder.decodeUniform(65536);
                    if (r == c.row) {
                        EXPECT_EQ(q, c.coded[size_t(k)]) << "q_" << k;
                    }
                }
            }
        }
        StreamReader reader(bytes);
        const LambdaTable read = readWeights(reader.decoder);
        EXPECT_EQ(read[0][0], 1.0);
        EXPECT_EQ(read[size_t(c.row)][size_t(c.row)], c.last);
        for (int r = 0; r < 8; ++r) {
            for (int k = 0; k <= r; ++k)
                EXPECT_EQ(read[size_t(r)][size_t(k)], written[size_t(r)][size_t(k)]) << r << "," << k;
        }
    }
}

// Coded weights summing above 65536 would make the last weight negative and
// the bounds fall; exactly 65536 leaves a last weight of 0.
TEST(WeightSection, RejectsARowSummingAboveOne) {
    auto rowTwo = [](uint32_t q0, uint32_t q1) {
        return codedStream([&](ArithmeticEncoder& e) {
            e.encodeUniform(30000, 65536);  // row 1
            e.encodeUniform(q0, 65536);
            e.encodeUniform(q1, 65536);
            for (int i = 0; i < 25; ++i) e.encodeUniform(1, 65536);  // rows 3..7
        });
    };
    const std::vector<uint8_t> full = rowTwo(30000, 35536);
    StreamReader accepted(full);
    EXPECT_EQ(readWeights(accepted.decoder)[2][2], 0.0);

    const std::vector<uint8_t> over = rowTwo(40000, 40000);
    StreamReader rejected(over);
    auto failure = failureOf([&] { readWeights(rejected.decoder); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "invalid QVZ file.\n");
    EXPECT_EQ(failure->exitCode, 9);
}

// Each coded position counts in the list of the colours not yet taken.
TEST(ColourOrderSection, CodesPositionsInTheShrinkingList) {
    const ColourOrder order = {3, 0, 15, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    const std::vector<uint32_t> positions = {3, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> bytes = codedStream([&](ArithmeticEncoder& e) { writeColourOrder(e, order); });
    {
        StreamReader reader(bytes);
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(reader.decoder.decodeUniform(uint32_t(16 - i)), positions[size_t(i)]) << i;
    }
    StreamReader reader(bytes);
    EXPECT_EQ(readColourOrder(reader.decoder), order);
}

}  // namespace
}  // namespace tesmar
