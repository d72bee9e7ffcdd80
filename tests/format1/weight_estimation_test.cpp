// The interpolation report of a small image against EM steps worked out by
// hand.
#include <gtest/gtest.h>

#include <string>

#include "common/console.h"
#include "stream/compress_image.h"

namespace tesmar {
namespace {

// A 4 x 2 image of colours 1 and 2:
//   1 1 2 1
//   1 2 1 1
// Its records, worked out from the model's rules by hand: depth 0 (the first
// pixel); depth 7 with every frequency 1, and depth 7 with every frequency 0
// (pixels (1, 0) and (2, 0) see pixel (0, 0) everywhere); depth 1 (2/3);
// depth 3 (3/4, 2/3, 2/3); depth 4 (1/5, 1/4, 1/4, 1/3); depth 2 (2/3, 1);
// depth 4 (5/7, 3/5, 3/5, 1). No pixel has depth 5 or 6.
PixelPlane fourByTwo() {
    PixelPlane plane(4, 2);
    // Values run row by row, so pixel (x, y) is at index 4 * y + x and the second 2, at index 5,
    // is pixel (1, 1). The assignment replaces the whole vector, so the list must keep width *
    // height = 8 values. Changing one can move pixels to other depths and puts all three expected
    // reports out of date.
    plane.pixels = {1, 1, 2, 1, 1, 2, 1, 1};
    return plane;
}

// The whole console output of the in-memory compression; the report lines
// come from the EM steps carried out separately in double precision.
TEST(InterpolationReport, EveryPassOfEveryDepthWithTheShiftJisLetters) {
    struct Case {
        const char* what;
        // The most passes one depth may take. 2147483647 leaves the threshold as the only stop; 1
        // ends a depth before there is an earlier size to compare with.
        int iterationLimit;
        // In bytes, like the printed sizes: a depth ends once a pass saves less than this. With
        // 0.05 (0.4 bits), the one pixel of depth 3 goes from 0.90 to 0.56 bits, a gain of 0.34,
        // so that depth stops after two passes.
        double threshold;
        // Depths 5 and 6 have no pixel, so their weights must print as zeros, not as the result of
        // 0 / 0, and the size stays where it was. The letters are hex escapes, which run on over
        // any hex digit that follows, so the character after each must not be one.
        std::string report;
    };
    // Each depth starts from equal weights, and a line shows the weights after its pass beside the
    // size under the weights before it. Depth 1 mixes 1/16 with 2/3: at 1/2 each the pixel gets
    // 0.3646, which is 1.46 bits or 0.18 bytes on top of depth 0's 0.50, and the new first weight
    // is (1/16) / (1/16 + 2/3) = 0.0857. The next depth adds to the size of the last pass, so
    // sizes can differ between cases where the weights are the same.
    const Case cases[] = {
        {"default: each depth stops after its second pass", 2147483647, 2.0,
         "0-gram : 1 dot\n"
         "\x83\xC9=(1.0000) size:  0.50+\x83\xBF\n"
         "\x83\xC9=(1.0000) size:  0.50+\x83\xBF\n"
         "1-gram : 1 dot\n"
         "\x83\xC9=(0.0857 0.9143) size:  0.68+\x83\xBF\n"
         "\x83\xC9=(0.0087 0.9913) size:  0.59+\x83\xBF\n"
         "2-gram : 1 dot\n"
         "\x83\xC9=(0.0361 0.3855 0.5783) size:  0.69+\x83\xBF\n"
         "\x83\xC9=(0.0027 0.3069 0.6904) size:  0.62+\x83\xBF\n"
         "3-gram : 1 dot\n"
         "\x83\xC9=(0.0291 0.3495 0.3107 0.3107) size:  0.73+\x83\xBF\n"
         "\x83\xC9=(0.0027 0.3865 0.3054 0.3054) size:  0.69+\x83\xBF\n"
         "4-gram : 2 dot\n"
         "\x83\xC9=(0.0390 0.2112 0.2148 0.2148 0.3201) size:  1.06+\x83\xBF\n"
         "\x83\xC9=(0.0064 0.1848 0.1919 0.1919 0.4250) size:  0.99+\x83\xBF\n"
         "5-gram : 0 dot\n"
         "\x83\xC9=(0.0000 0.0000 0.0000 0.0000 0.0000 0.0000) size:  0.99+\x83\xBF\n"
         "\x83\xC9=(0.0000 0.0000 0.0000 0.0000 0.0000 0.0000) size:  0.99+\x83\xBF\n"
         "6-gram : 0 dot\n"
         "\x83\xC9=(0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000) size:  0.99+\x83\xBF\n"
         "\x83\xC9=(0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000) size:  0.99+\x83\xBF\n"
         "7-gram : 2 dot\n"
         "\x83\xC9=(0.5044 0.0708 0.0708 0.0708 0.0708 0.0708 0.0708 0.0708) size:  1.89\n"
         "\x83\xC9=(0.5299 0.0672 0.0672 0.0672 0.0672 0.0672 0.0672 0.0672) size:  1.73\n"},
        // 0.4 bits: depths 1, 2, 4 and 7 improve enough for a third pass.
        {"threshold 0.05 bytes", 2147483647, 0.05,
         "0-gram : 1 dot\n"
         "\x83\xC9=(1.0000) size:  0.50+\x83\xBF\n"
         "\x83\xC9=(1.0000) size:  0.50+\x83\xBF\n"
         "1-gram : 1 dot\n"
         "\x83\xC9=(0.0857 0.9143) size:  0.68+\x83\xBF\n"
         "\x83\xC9=(0.0087 0.9913) size:  0.59+\x83\xBF\n"
         "\x83\xC9=(0.0008 0.9992) size:  0.57+\x83\xBF\n"
         "2-gram : 1 dot\n"
         "\x83\xC9=(0.0361 0.3855 0.5783) size:  0.67+\x83\xBF\n"
         "\x83\xC9=(0.0027 0.3069 0.6904) size:  0.61+\x83\xBF\n"
         "\x83\xC9=(0.0002 0.2285 0.7713) size:  0.59+\x83\xBF\n"
         "3-gram : 1 dot\n"
         "\x83\xC9=(0.0291 0.3495 0.3107 0.3107) size:  0.71+\x83\xBF\n"
         "\x83\xC9=(0.0027 0.3865 0.3054 0.3054) size:  0.66+\x83\xBF\n"
         "4-gram : 2 dot\n"
         "\x83\xC9=(0.0390 0.2112 0.2148 0.2148 0.3201) size:  1.03+\x83\xBF\n"
         "\x83\xC9=(0.0064 0.1848 0.1919 0.1919 0.4250) size:  0.96+\x83\xBF\n"
         "\x83\xC9=(0.0010 0.1510 0.1603 0.1603 0.5273) size:  0.94+\x83\xBF\n"
         "5-gram : 0 dot\n"
         "\x83\xC9=(0.0000 0.0000 0.0000 0.0000 0.0000 0.0000) size:  0.94+\x83\xBF\n"
         "\x83\xC9=(0.0000 0.0000 0.0000 0.0000 0.0000 0.0000) size:  0.94+\x83\xBF\n"
         "6-gram : 0 dot\n"
         "\x83\xC9=(0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000) size:  0.94+\x83\xBF\n"
         "\x83\xC9=(0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000) size:  0.94+\x83\xBF\n"
         "7-gram : 2 dot\n"
         "\x83\xC9=(0.5044 0.0708 0.0708 0.0708 0.0708 0.0708 0.0708 0.0708) size:  1.84\n"
         "\x83\xC9=(0.5299 0.0672 0.0672 0.0672 0.0672 0.0672 0.0672 0.0672) size:  1.68\n"
         "\x83\xC9=(0.5329 0.0667 0.0667 0.0667 0.0667 0.0667 0.0667 0.0667) size:  1.68\n"},
        {"one pass per depth", 1, 2.0,
         "0-gram : 1 dot\n"
         "\x83\xC9=(1.0000) size:  0.50+\x83\xBF\n"
         "1-gram : 1 dot\n"
         "\x83\xC9=(0.0857 0.9143) size:  0.68+\x83\xBF\n"
         "2-gram : 1 dot\n"
         "\x83\xC9=(0.0361 0.3855 0.5783) size:  0.78+\x83\xBF\n"
         "3-gram : 1 dot\n"
         "\x83\xC9=(0.0291 0.3495 0.3107 0.3107) size:  0.89+\x83\xBF\n"
         "4-gram : 2 dot\n"
         "\x83\xC9=(0.0390 0.2112 0.2148 0.2148 0.3201) size:  1.26+\x83\xBF\n"
         "5-gram : 0 dot\n"
         "\x83\xC9=(0.0000 0.0000 0.0000 0.0000 0.0000 0.0000) size:  1.26+\x83\xBF\n"
         "6-gram : 0 dot\n"
         "\x83\xC9=(0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000) size:  1.26+\x83\xBF\n"
         "7-gram : 2 dot\n"
         "\x83\xC9=(0.5044 0.0708 0.0708 0.0708 0.0708 0.0708 0.0708 0.0708) size:  2.16\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompressOptions options;
        options.iterationLimit = c.iterationLimit;
        options.convergenceThreshold = c.threshold;
        // Made anew for each case, since the check below compares the whole text and not just what
        // was added.
        StringConsole console;
        // The 16 gives both the uniform share of 1/16 behind the first weight of each depth and
        // the 48 bytes (16 * 3) of the palette line.
        compressImage(fourByTwo(), PaletteTable{}, 16, options, console);
        // Only the report differs between cases. It ends in a line feed and the literal after it
        // begins with one, which makes the blank line before the encoding heading.
        EXPECT_EQ(console.text(),
                  "palette    2.00  <   48.00\n"
                  "===== creating Markov model =====\n   0 .."
                  "\n===== interpolation =====\n" +
                      c.report +
                      "\n===== encoding =====\n   0 .."
                      "\n===== verifying =====\n   0 ..");
    }
}

}  // namespace
}  // namespace tesmar
