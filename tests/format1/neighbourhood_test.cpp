// The out-of-image rule of the pixel plane and the neighbourhood built on it.
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <string>

#include "format1/neighbourhood.h"

namespace tesmar {
namespace {

// Each pixel holds its own linear index, so a neighbourhood byte names the
// pixel it was read from. Planes stay within 256 pixels.
PixelPlane indexedPlane(int width, int height) {
    PixelPlane plane(width, height);
    std::iota(plane.pixels.begin(), plane.pixels.end(), uint8_t(0));
    return plane;
}

// The out-of-image rule in its stepwise form: wrap to the row above while left
// of the image, then anything above row 0 is pixel (0, 0). Deliberately not
// the linear-index shortcut the code uses.
uint8_t steppedPixelAt(const PixelPlane& plane, int x, int y) {
    while (x < 0) {
        x += plane.width;
        --y;
    }
    if (y < 0) return plane.at(0, 0);
    return plane.pixels[size_t(y * plane.width + x)];
}

constexpr std::array<std::array<int, 2>, 9> positionOffsets = {
    {{0, -2}, {-1, -1}, {0, -1}, {1, -1}, {-4, 0}, {-3, 0}, {-2, 0}, {-1, 0}, {0, 0}}};

TEST(PixelPlane, PixelAtFollowsTheStepwiseRule) {
    for (int width : {1, 2, 3, 5}) {
        const PixelPlane plane = indexedPlane(width, 4);
        for (int y = -2; y < 3; ++y)
            for (int x = -4; x <= width; ++x)
                EXPECT_EQ(plane.pixelAt(x, y), steppedPixelAt(plane, x, y))
                    << "width " << width << " at (" << x << ", " << y << ")";
    }
}

// Named cases, neighbourhoods given as the linear indices read.
TEST(Neighbourhood, EdgeCases) {
    struct Case {
        const char* what;
        int width, height, x, y;
        Neighbourhood expected;
    };
    const Case cases[] = {
        {"1x1: nine copies of the only pixel", 1, 1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"width 2, (0, 3): position 4 wraps two rows to (0, 1)", 2, 4, 0, 3, {2, 3, 4, 5, 2, 3, 4, 5, 6}},
        {"width 2, (0, 1): wrapping above row 0 reads (0, 0)", 2, 4, 0, 1, {0, 0, 0, 1, 0, 0, 0, 1, 2}},
        {"last column of row 0: position 3 reads (0, 0)", 5, 3, 4, 0, {0, 0, 0, 0, 0, 1, 2, 3, 4}},
        {"last column of row 2: position 3 reads (0, 2)", 5, 3, 4, 2, {4, 8, 9, 10, 10, 11, 12, 13, 14}},
        {"(0, 1): position 1 reads (0, 0), position 7 the end of row 0", 5, 3, 0, 1, {0, 0, 0, 1, 1, 2, 3, 4, 5}},
        {"column 0 of row 2: left positions continue at the end of row 1", 5, 3, 0, 2, {0, 4, 5, 6, 6, 7, 8, 9, 10}},
        {"width 1, (0, 3): position 3 reads straight above", 1, 5, 0, 3, {1, 1, 2, 2, 0, 0, 1, 2, 3}},
        {"width 1, (0, 1)", 1, 5, 0, 1, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gatherNeighbourhood(indexedPlane(c.width, c.height), c.x, c.y), c.expected);
    }
}

// Over whole small planes: for width >= 2 every byte follows the out-of-image
// rule; for width 1 only position 3 departs from it (straight up).
TEST(Neighbourhood, MatchesTheRuleOnEveryPixel) {
    for (int width = 1; width <= 7; ++width) {
        for (int height = 1; height <= 5; ++height) {
            const PixelPlane plane = indexedPlane(width, height);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    Neighbourhood expected{};
                    for (size_t p = 0; p < 9; ++p)
                        expected[p] = steppedPixelAt(plane, x + positionOffsets[p][0], y + positionOffsets[p][1]);
                    if (width == 1) expected[3] = steppedPixelAt(plane, x, y - 1);
                    EXPECT_EQ(gatherNeighbourhood(plane, x, y), expected)
                        << width << "x" << height << " at (" << x << ", " << y << ")";
                }
            }
        }
    }
}

// What decoding relies on: a context byte never comes from the pixel itself
// or a later one, except pixel (0, 0) for the first pixel.
TEST(Neighbourhood, ContextReadsOnlyEarlierPixels) {
    for (int width = 1; width <= 9; ++width) {
        const int height = 4;
        const PixelPlane plane = indexedPlane(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int self = y * width + x;
                const Neighbourhood n = gatherNeighbourhood(plane, x, y);
                EXPECT_EQ(n[8], self);
                for (size_t p = 0; p < 8; ++p)
                    EXPECT_TRUE(n[p] < self || n[p] == 0)
                        << "width " << width << " (" << x << ", " << y << ") position " << p << " reads " << int(n[p]);
            }
        }
    }
}

}  // namespace
}  // namespace tesmar
