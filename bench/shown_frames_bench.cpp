// The compositor on a generated animation: a 512 x 512 canvas under 64
// frames of 256 x 256 moving across it, every third pixel transparent, the
// disposals taking turns (keep, background, previous), blend over; the
// argument 1 adds translucent entries, which take the compositing arithmetic.
// Items processed are the frames' pixels.
#include <benchmark/benchmark.h>

#include "tesmar/tesmar.h"

namespace tesmar {
namespace {

Picture movingSquares(bool translucent) {
    Picture picture;
    picture.kind = translucent ? FileKind::png : FileKind::gif;
    picture.width = 512;
    picture.height = 512;
    for (int k = 0; k < 256; ++k) picture.palette.insert(picture.palette.end(), {uint8_t(k), uint8_t(3 * k), 200});
    if (translucent) {
        for (int k = 0; k < 256; ++k) picture.alpha.push_back(uint8_t(k % 2 == 0 ? 255 : k));
    }
    for (int k = 0; k < 64; ++k) {
        Frame frame;
        // APNG's image data covers the canvas; the rest move along the diagonal.
        const bool whole = translucent && k == 0;
        frame.left = whole ? 0 : 4 * k;
        frame.top = whole ? 0 : 4 * k;
        frame.width = whole ? 512 : 256;
        frame.height = whole ? 512 : 256;
        frame.transparent = translucent ? -1 : 0;
        frame.disposal = Disposal(1 + k % 3);
        frame.pixels.resize(size_t(frame.width) * size_t(frame.height));
        for (size_t at = 0; at < frame.pixels.size(); ++at) frame.pixels[at] = uint8_t(at % 3 == 0 ? 0 : at * 7 + k);
        picture.frames.push_back(std::move(frame));
    }
    return picture;
}

void shownFrames(benchmark::State& state) {
    const Picture picture = movingSquares(state.range(0) == 1);
    size_t pixels = 0;
    for (const Frame& frame : picture.frames) pixels += frame.pixels.size();
    for (auto _ : state) {
        ShownFrames shown(picture);
        while (shown.next()) benchmark::DoNotOptimize(shown.rgba().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pixels));
}

BENCHMARK(shownFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tesmar
