// The library's compositor: a picture's frames drawn one after the other on an
// RGBA canvas, with each frame's blend and the disposal of the frame before.
#include <algorithm>
#include <array>

#include "picture/palette_image.h"
#include "picture/picture_form.h"
#include "tesmar/tesmar.h"

namespace tesmar {
namespace {

// The colour of each of the 256 indices a frame may hold: its table's
// entries (the picture's alpha applies to the picture's own palette), alpha
// 0 at the transparent index; an index past the table draws nothing (the
// picture check lets none through).
std::array<Rgba, 256> coloursOfFrame(const Picture& picture, const Frame& frame) {
    std::array<Rgba, 256> colours;
    colours.fill(Rgba{0, 0, 0, 0});
    const bool own = !frame.palette.empty();
    const std::vector<Rgba> entries =
        coloursOf(own ? frame.palette : picture.palette, own ? std::span<const uint8_t>() : std::span(picture.alpha));
    std::copy(entries.begin(), entries.end(), colours.begin());
    if (frame.transparent >= 0) colours[size_t(frame.transparent)].alpha = 0;
    return colours;
}

// source over canvas, not premultiplied, on the 255 scale: alpha a = as + ad
// (255 - as) / 255, each colour (cs as 255 + cd ad (255 - as)) / (a 255),
// every division rounded to nearest. Products stay below 2^25.
void drawOver(const Rgba& source, uint8_t* canvas) {
    if (source.alpha == 255) {
        canvas[0] = source.red, canvas[1] = source.green, canvas[2] = source.blue, canvas[3] = 255;
        return;
    }
    if (source.alpha == 0) return;
    const uint32_t sourceWeight = uint32_t(source.alpha) * 255;
    const uint32_t canvasWeight = uint32_t(canvas[3]) * (255 - uint32_t(source.alpha));
    const uint32_t alpha255 = sourceWeight + canvasWeight;  // 1..65025
    const auto mix = [&](uint8_t sourceChannel, uint8_t canvasChannel) {
        return uint8_t((sourceChannel * sourceWeight + canvasChannel * canvasWeight + alpha255 / 2) / alpha255);
    };
    canvas[0] = mix(source.red, canvas[0]);
    canvas[1] = mix(source.green, canvas[1]);
    canvas[2] = mix(source.blue, canvas[2]);
    canvas[3] = uint8_t((alpha255 + 127) / 255);
}

// Copies the frame's rectangle between the canvas (canvas width x 4 bytes a
// row) and a buffer of the rectangle alone, either way.
template <bool toCanvas>
void copyRectangle(const Frame& frame, int canvasWidth, uint8_t* canvas, uint8_t* rectangle) {
    const size_t rowBytes = size_t(frame.width) * 4;
    for (int y = 0; y < frame.height; ++y) {
        uint8_t* onCanvas = canvas + (size_t(frame.top + y) * size_t(canvasWidth) + size_t(frame.left)) * 4;
        uint8_t* inRectangle = rectangle + size_t(y) * rowBytes;
        if constexpr (toCanvas) {
            std::copy_n(inRectangle, rowBytes, onCanvas);
        } else {
            std::copy_n(onCanvas, rowBytes, inRectangle);
        }
    }
}

}  // namespace

ShownFrames::ShownFrames(const Picture& picture) : picture_(&picture) {
    checkPicture(picture);
    canvas_.assign(size_t(picture.width) * size_t(picture.height) * 4, 0);
}

size_t ShownFrames::count() const { return picture_->frames.size() - (picture_->firstFrameHidden ? 1 : 0); }

bool ShownFrames::next() {
    if (drawn_ == count()) return false;
    const Picture& picture = *picture_;
    if (drawn_ > 0) {
        const Frame& before = picture.frames[current_];
        if (before.disposal == Disposal::background) {
            for (int y = 0; y < before.height; ++y) {
                const size_t start = (size_t(before.top + y) * size_t(picture.width) + size_t(before.left)) * 4;
                std::fill_n(canvas_.begin() + ptrdiff_t(start), size_t(before.width) * 4, uint8_t(0));
            }
        } else if (before.disposal == Disposal::previous) {
            copyRectangle<true>(before, picture.width, canvas_.data(), saved_.data());
        }
    }
    current_ = drawn_ + (picture.firstFrameHidden ? 1 : 0);
    ++drawn_;
    const Frame& frame = picture.frames[current_];
    if (frame.disposal == Disposal::previous) {
        saved_.resize(size_t(frame.width) * size_t(frame.height) * 4);
        copyRectangle<false>(frame, picture.width, canvas_.data(), saved_.data());
    }
    const std::array<Rgba, 256> colours = coloursOfFrame(picture, frame);
    const uint8_t* index = frame.pixels.data();
    for (int y = 0; y < frame.height; ++y) {
        uint8_t* out = canvas_.data() + (size_t(frame.top + y) * size_t(picture.width) + size_t(frame.left)) * 4;
        for (int x = 0; x < frame.width; ++x, ++index, out += 4) {
            const Rgba& colour = colours[*index];
            if (frame.blend == Blend::over) {
                drawOver(colour, out);
            } else {
                out[0] = colour.red, out[1] = colour.green, out[2] = colour.blue, out[3] = colour.alpha;
            }
        }
    }
    return true;
}

double ShownFrames::durationMilliseconds() const {
    const Frame& shown = frame();
    return shown.delayNumerator * 1000.0 / (shown.delayDenominator == 0 ? 100 : shown.delayDenominator);
}

}  // namespace tesmar
