// The 2.1 model's nearest used colour: squared RGB distance over the colours
// the tree holds only, the lowest index on a tie, and the cache never
// changing an answer.
#include <gtest/gtest.h>

#include <vector>

#include "format2/colour_tree.h"
#include "format2/nearest_colour.h"

namespace tesmar::format2 {
namespace {

TEST(Format2NearestColour, LeastSquaredDistanceAmongUsedColoursLowestIndexOnTies) {
    // blue, green, red per entry; entry 3 is unused, though it would be nearest to (250, 250, 250).
    const std::vector<uint8_t> palette = {0,   0,   0,     // 0
                                          100, 0,   0,     // 1
                                          0,   0,   100,   // 2
                                          255, 255, 255,   // 3 unused
                                          200, 200, 200};  // 4
    const ColourTree tree = buildColourTree(palette.data(), {1, 1, 1, 0, 1});
    NearestColour nearest(palette.data(), tree);
    struct Case {
        int blue, green, red, expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0},       {90, 10, 0, 1}, {0, 0, 60, 2},
        {60, 0, 60, 1},  // 1600 + 3600 from 1 and from 2 (7200 from 0): 1, the lower
        {250, 250, 250, 4}, {10, 0, 0, 0},  {90, 10, 0, 1},  // asked again: from the cache
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.blue << ", " << c.green << ", " << c.red);
        EXPECT_EQ(nearest(c.blue, c.green, c.red), c.expected);
    }
}

}  // namespace
}  // namespace tesmar::format2
