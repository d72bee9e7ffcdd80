// The compositor: hand-made pictures with the canvas every frame should
// leave, and the real animated GIFs against giflib's composition.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture/gif_viewer.h"
#include "support/test_data.h"
#include "tesmar/tesmar.h"

namespace tesmar {
namespace {

using Bytes = std::vector<uint8_t>;

// Palette bytes (blue, green, red) of red, green, blue, white, black.
const Bytes primaries{0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0};

// Sets only the rectangle and its indices. Disposal, blend, table, transparent index and delay
// keep the defaults of Frame unless one of the helpers below changes them.
Frame frameAt(int left, int top, int width, int height, Bytes pixels) {
    Frame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.pixels = std::move(pixels);
    return frame;
}

// This and the next helpers take the frame by value and return it, so they can be nested and leave
// a shared frame such as whole unchanged.
Frame withDisposal(Frame frame, Disposal disposal) {
    frame.disposal = disposal;
    return frame;
}

Frame withBlend(Frame frame, Blend blend) {
    frame.blend = blend;
    return frame;
}

// An empty palette selects the picture's global table, and the transparent index then refers to
// that table.
Frame withTable(Frame frame, Bytes palette, int transparent) {
    frame.palette = std::move(palette);
    frame.transparent = transparent;
    return frame;
}

// The delay is a fraction of a second, numerator over denominator, so 7 and 100 mean 70 ms.
Frame withDelay(Frame frame, uint16_t numerator, uint16_t denominator) {
    frame.delayNumerator = numerator;
    frame.delayDenominator = denominator;
    return frame;
}

Picture pictureOf(FileKind kind, int width, int height, Bytes alpha, std::vector<Frame> frames, bool hidden = false) {
    Picture picture;
    picture.kind = kind;
    picture.width = width;
    picture.height = height;
    picture.palette = primaries;
    picture.alpha = std::move(alpha);
    picture.frames = std::move(frames);
    picture.firstFrameHidden = hidden;
    return picture;
}

// Every shown canvas, one 0xRRGGBBAA word a pixel, and each duration.
struct Shown {
    std::vector<std::vector<uint32_t>> canvases;
    std::vector<double> milliseconds;

    // Durations are compared exactly as doubles, so an expected value has to be computed as the
    // compositor does it: 1000.0 / 3 and not a rounded decimal.
    bool operator==(const Shown&) const = default;
};

// Plays a picture to its end. next() has to succeed before rgba() and durationMilliseconds() are
// asked, as they describe the frame it moved to.
Shown show(const Picture& picture) {
    Shown shown;
    ShownFrames frames(picture);
    while (frames.next()) {
        std::vector<uint32_t> canvas;
        const std::span<const uint8_t> rgba = frames.rgba();
        for (size_t at = 0; at < rgba.size(); at += 4) {
            // Bytes FF 00 00 FF become 0xFF0000FF. The casts come before the shifts because a byte
            // would otherwise be promoted to a signed int, in which 0xFF << 24 does not fit.
            canvas.push_back(uint32_t(rgba[at]) << 24 | uint32_t(rgba[at + 1]) << 16 | uint32_t(rgba[at + 2]) << 8 |
                             rgba[at + 3]);
        }
        shown.canvases.push_back(std::move(canvas));
        shown.milliseconds.push_back(frames.durationMilliseconds());
    }
    // count() must be the number of frames shown, so a hidden first frame is not part of it.
    EXPECT_EQ(shown.canvases.size(), frames.count());
    // Once the end is reached, a further call must again return false and not start over.
    EXPECT_FALSE(frames.next());
    return shown;
}

// The words have alpha in the low byte, so black is 0x000000FF, while clear is 0 in all four
// channels.
constexpr uint32_t red = 0xFF0000FF, green = 0x00FF00FF, blue = 0x0000FFFF, white = 0xFFFFFFFF, black = 0x000000FF,
                   clear = 0;

TEST(ShownFrames, FramesAreCompositedAsAViewerShowsThem) {
    // Covers the whole 2 x 1 canvas with red and green, so whatever a later frame leaves alone
    // stays visible.
    const Frame whole = frameAt(0, 0, 2, 1, {0, 1});
    // Disposal acts after a frame has been shown, so its effect is seen in the next canvas. In the
    // "previous" case green is drawn over the left pixel and shown, then taken back to red before
    // blue is drawn on the right. In the local table case index 5 is outside two entries and hides
    // nothing, while index 0 in the last frame lets the white below show through.
    const struct {
        const char* what;
        Picture picture;
        // For the blending case: green at alpha 128 over opaque blue gives green 128 and blue 127,
        // 0x00807FFF. Source then stores red with alpha 0 as 0xFF000000, colour kept. Over that
        // pixel the green arrives unchanged, since a backdrop of alpha 0 has no weight; over green
        // at 128 the alpha becomes 128 + 128 * 127 / 255, rounded to 192, 0xC0.
        Shown expected;
    } cases[] = {
        {"background clears the rectangle to transparent, whatever the GIF background",
         pictureOf(FileKind::gif, 2, 1, {}, {withDisposal(whole, Disposal::background), frameAt(1, 0, 1, 1, {2})}),
         {{{red, green}, {clear, blue}}, {0, 0}}},
        {"previous restores what the frame was drawn on; keep and unspecified keep it",
         pictureOf(FileKind::gif, 2, 1, {},
                   {withDisposal(frameAt(0, 0, 2, 1, {0, 0}), Disposal::keep),
                    withDisposal(frameAt(0, 0, 1, 1, {1}), Disposal::previous), frameAt(1, 0, 1, 1, {2}),
                    frameAt(0, 0, 1, 1, {3})}),
         {{{red, red}, {green, red}, {red, blue}, {white, blue}}, {0, 0, 0, 0}}},
        {"a first frame short of the canvas leaves the rest transparent",
         pictureOf(FileKind::gif, 2, 2, {}, {frameAt(1, 1, 1, 1, {2})}),
         {{{clear, clear, clear, blue}}, {0}}},
        {"a local table, its transparent index beyond its two entries marking nothing, then the global one's",
         pictureOf(FileKind::gif, 2, 1, {},
                   {whole, withTable(frameAt(0, 0, 2, 1, {1, 0}), {0, 0, 0, 255, 255, 255}, 5),
                    withTable(frameAt(0, 0, 2, 1, {0, 1}), {}, 0)}),
         {{{red, green}, {white, black}, {white, green}}, {0, 0, 0}}},
        // Alpha 0, 128, 255 on red, green, blue.
        {"over composites translucent entries; source replaces the rectangle, alpha and all",
         pictureOf(FileKind::png, 2, 1, {0, 128, 255, 255, 255},
                   {frameAt(0, 0, 2, 1, {2, 2}), frameAt(0, 0, 2, 1, {0, 1}),
                    withBlend(frameAt(0, 0, 2, 1, {0, 1}), Blend::source), frameAt(0, 0, 2, 1, {1, 1})}),
         {{{blue, blue}, {blue, 0x00807FFF}, {0xFF000000, 0x00FF0080}, {0x00FF0080, 0x00FF00C0}}, {0, 0, 0, 0}}},
        {"APNG's hidden first frame is neither shown nor drawn under the animation",
         pictureOf(FileKind::png, 2, 1, {0, 128, 255, 255, 255},
                   {frameAt(0, 0, 2, 1, {2, 2}), withDelay(frameAt(0, 0, 2, 1, {1, 2}), 1, 3)}, true),
         {{{0x00FF0080, blue}}, {1000.0 / 3}}},
        {"durations as stored: a denominator of 0 is 100, a numerator of 0 stays 0",
         pictureOf(
             FileKind::png, 2, 1, {},
             {withDelay(whole, 7, 100), withDelay(whole, 3, 0), withDelay(whole, 0, 10), withDelay(whole, 65535, 1)}),
         {{{red, green}, {red, green}, {red, green}, {red, green}}, {70, 30, 0, 65535000}}},
    };
    for (const auto& c : cases) EXPECT_EQ(show(c.picture), c.expected) << c.what;
}

TEST(ShownFrames, PicturesNoReaderGivesAreRefused) {
    // The palette has five entries, so 5 is the first index out of range.
    Picture beyond = pictureOf(FileKind::gif, 2, 1, {}, {frameAt(0, 0, 2, 1, {0, 5})});
    // The frame itself is valid, but left 1 plus width 2 reaches column 3 of a canvas 2 wide.
    Picture outside = pictureOf(FileKind::gif, 2, 1, {}, {frameAt(1, 0, 2, 1, {0, 1})});
    for (const Picture* picture : {&beyond, &outside}) {
        try {
            // The constructor itself must throw. next() is not called, so a check made only while
            // drawing would end in the failure below.
            ShownFrames frames(*picture);
            ADD_FAILURE() << "accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(std::to_string(failure.exitCode) + " " + failure.message, "9 invalid BMP file.\n");
        }
    }
}

TEST(ShownFrames, RealAnimatedGifsAreShownAsGiflibComposesThem) {
    const char* names[] = {"dokuwiki_throbber.gif",       "libjs-dojo-dojox_emoticonAngry.gif",
                           "libjs-lightbox2_loading.gif", "php-horde-imp_reload.gif",
                           "pidgin-themes_cz.gif",        "pidgin-themes_yahoo_silent.gif",
                           "wordpress_loader.gif",        "wordpress_wpspin_light.gif",
                           "xmahjongg_small.gif",         "xmahjongg_thin.gif"};
    for (const char* name : names) {
        const std::string stored = testing::dataFile(std::string("corpus/animated/") + name);
        const Bytes source(stored.begin(), stored.end());
        const testing::ViewedGif viewed = testing::viewGif(source);
        // Without this an empty reference would match an empty result, and the file would count as
        // tested.
        ASSERT_FALSE(viewed.shown.empty()) << name;
        const Picture picture = readPicture(source);
        const Shown shown = show(picture);
        // The reference canvases use the same RGBA words as show(), and the comparison covers
        // their number as well as their pixels.
        EXPECT_EQ(shown.canvases, viewed.shown) << name;
        // A mismatch in the number of frames has been reported above but does not stop the test,
        // so the loop is bounded by both lists.
        for (size_t k = 0; k < viewed.frames.size() && k < shown.milliseconds.size(); ++k) {
            // GIF stores delays in hundredths of a second, 10 ms each.
            EXPECT_EQ(shown.milliseconds[k], viewed.frames[k].delay * 10.0) << name << " frame " << k;
        }
    }
}

}  // namespace
}  // namespace tesmar
