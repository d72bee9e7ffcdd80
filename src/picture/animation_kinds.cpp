// GIF animations as APNG pictures and back: one palette for every frame's
// colours on the PNG side, the transparent entry as each GIF frame's
// transparent index on the other.
#include "picture/animation_kinds.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "common/failure.h"
#include "picture/palette_image.h"
#include "picture/picture_form.h"

namespace tesmar {
namespace {

constexpr Rgba transparentColour{0, 0, 0, 0};

std::array<bool, 256> usedIndices(const Frame& frame) {
    std::array<bool, 256> used{};
    for (uint8_t index : frame.pixels) used[index] = true;
    return used;
}

// The palette of an APNG made of GIF frames, and each frame's indices in it.
class MergedPalette {
public:
    // Fills the palette with seed and then every colour the frames use; false
    // when that takes more than 256 entries.
    bool build(const Picture& gif, const std::vector<Rgba>& seed) {
        colours_ = seed;
        maps_.clear();
        // The canvas the first frame leaves uncovered is transparent.
        const Frame& first = gif.frames.front();
        if ((first.width != gif.width || first.height != gif.height) && entryOf(transparentColour) < 0) return false;
        for (const Frame& frame : gif.frames) {
            const std::vector<Rgba> table = coloursOf(frame.palette.empty() ? gif.palette : frame.palette, {});
            const std::array<bool, 256> used = usedIndices(frame);
            std::array<uint8_t, 256> map{};
            for (size_t k = 0; k < table.size(); ++k) {
                if (!used[k]) continue;
                const int entry = entryOf(int(k) == frame.transparent ? transparentColour : table[k]);
                if (entry < 0) return false;
                map[k] = uint8_t(entry);
            }
            maps_.push_back(map);
        }
        // The transparent entry first: a decoder that clears the canvas to
        // entry 0 then clears it to transparent, as APNG means.
        const auto clear = std::find(colours_.begin(), colours_.end(), transparentColour);
        if (clear != colours_.end() && clear != colours_.begin()) {
            const uint8_t moved = uint8_t(clear - colours_.begin());
            std::swap(*clear, colours_.front());
            for (std::array<uint8_t, 256>& map : maps_) {
                for (uint8_t& entry : map) entry = entry == moved ? 0 : entry == 0 ? moved : entry;
            }
        }
        return true;
    }

    const std::vector<Rgba>& colours() const { return colours_; }
    const std::array<uint8_t, 256>& map(size_t frame) const { return maps_[frame]; }

private:
    // The first entry of the colour, added when missing; -1 past 256 entries.
    int entryOf(const Rgba& colour) {
        const auto found = std::find(colours_.begin(), colours_.end(), colour);
        if (found != colours_.end()) return int(found - colours_.begin());
        if (colours_.size() == 256) return -1;
        colours_.push_back(colour);
        return int(colours_.size()) - 1;
    }

    std::vector<Rgba> colours_;
    std::vector<std::array<uint8_t, 256>> maps_;
};

Disposal apngDisposal(Disposal gif) {
    return gif == Disposal::background || gif == Disposal::previous ? gif : Disposal::keep;
}

// Whether the canvas under frame k is transparent wherever the frame is:
// nothing drawn yet, or the frame before it cleared a rectangle holding it.
bool drawnOnNothing(const Picture& png, size_t k) {
    if (k == 0) return true;
    const Frame& before = png.frames[k - 1];
    const Frame& frame = png.frames[k];
    const bool cleared = before.disposal == Disposal::background || (k == 1 && before.disposal == Disposal::previous);
    return cleared && frame.left >= before.left && frame.top >= before.top &&
           frame.left + frame.width <= before.left + before.width &&
           frame.top + frame.height <= before.top + before.height;
}

uint16_t centiseconds(const Frame& frame) {
    const uint64_t denominator = frame.delayDenominator == 0 ? 100 : frame.delayDenominator;
    return uint16_t(
        std::min<uint64_t>((uint64_t(frame.delayNumerator) * 200 + denominator) / (2 * denominator), 65535));
}

}  // namespace

Picture apngOfGif(const Picture& gif) {
    MergedPalette merged;
    if (!merged.build(gif, coloursOf(gif.palette, {})) && !merged.build(gif, {})) {
        fail(Problem::pngCannotHold, "--gif");
    }
    Picture png;
    png.kind = FileKind::png;
    png.width = gif.width;
    png.height = gif.height;
    bool translucent = false;
    for (const Rgba& colour : merged.colours()) {
        png.palette.insert(png.palette.end(), {colour.blue, colour.green, colour.red});
        png.alpha.push_back(colour.alpha);
        translucent = translucent || colour.alpha != 255;
    }
    if (!translucent) png.alpha.clear();
    for (size_t k = 0; k < gif.frames.size(); ++k) {
        const Frame& source = gif.frames[k];
        const std::array<uint8_t, 256>& map = merged.map(k);
        Frame frame;
        frame.left = source.left;
        frame.top = source.top;
        frame.width = source.width;
        frame.height = source.height;
        frame.pixels.resize(source.pixels.size());
        std::transform(source.pixels.begin(), source.pixels.end(), frame.pixels.begin(),
                       [&](uint8_t index) { return map[index]; });
        frame.delayNumerator = source.delayNumerator;
        frame.delayDenominator = 100;
        frame.disposal = apngDisposal(source.disposal);
        frame.blend = Blend::over;
        png.frames.push_back(std::move(frame));
    }
    Frame& first = png.frames.front();
    if (first.width != png.width || first.height != png.height) {
        std::vector<uint8_t> canvas(size_t(png.width) * size_t(png.height), 0);  // the transparent entry
        for (int y = 0; y < first.height; ++y) {
            std::copy_n(first.pixels.begin() + ptrdiff_t(size_t(y) * size_t(first.width)), first.width,
                        canvas.begin() + ptrdiff_t(size_t(first.top + y) * size_t(png.width) + size_t(first.left)));
        }
        first.pixels = std::move(canvas);
        first.left = first.top = 0;
        first.width = png.width;
        first.height = png.height;
    }
    png.loop = gif.loop < 0 ? 1 : gif.loop;
    return png;
}

Picture gifOfApng(const Picture& png) {
    const char* keeps = "--png";
    if (png.firstFrameHidden || png.loop > 65535) fail(Problem::gifCannotHold, keeps);
    const std::vector<Rgba> colours = coloursOf(png.palette, png.alpha);
    Picture gif;
    gif.kind = FileKind::gif;
    gif.width = png.width;
    gif.height = png.height;
    gif.palette = png.palette;
    for (size_t k = 0; k < png.frames.size(); ++k) {
        const Frame& source = png.frames[k];
        const std::array<bool, 256> used = usedIndices(source);
        int transparent = -1;
        for (size_t entry = 0; entry < colours.size(); ++entry) {
            if (!used[entry]) continue;
            const uint8_t alpha = colours[entry].alpha;
            if (alpha != 0 && alpha != 255) fail(Problem::gifCannotHold, keeps);
            if (alpha == 0 && transparent < 0) transparent = int(entry);
        }
        // A replacing frame's transparent pixels clear the canvas, which a
        // GIF frame cannot do.
        if (source.blend == Blend::source && transparent >= 0 && !drawnOnNothing(png, k)) {
            fail(Problem::gifCannotHold, keeps);
        }
        Frame frame = source;
        if (transparent >= 0) {
            for (uint8_t& index : frame.pixels) {
                if (colours[index].alpha == 0) index = uint8_t(transparent);
            }
        }
        frame.transparent = transparent;
        frame.delayNumerator = centiseconds(source);
        frame.delayDenominator = 100;
        frame.blend = Blend::over;
        frame.control = true;
        gif.frames.push_back(std::move(frame));
    }
    gif.loop = png.loop == 1 ? -1 : png.loop;
    return gif;
}

}  // namespace tesmar
