/*
 * Codes the palette bytes either plainly or under a mixture of the uniform distribution and the
 * frequencies so far. The writer estimates the mixture weight and the adaptive size first, then
 * picks the form; the reader takes the form and weight from the stream. Both get their bounds from
 * paletteByteInterval and count a byte only after coding it, so their counts agree at every
 * position.
 */
#include "format1/palette_coding.h"

#include <cmath>
#include <vector>

#include "format1/mixture.h"

namespace tesmar {

ByteInterval paletteByteInterval(double a, int b, int i, uint32_t below, uint32_t count) {
    double lo, hi;
    // No byte has been counted yet, so the uniform part stands alone and the division by i is
    // avoided.
    if (i == 0) {
        lo = double(b) / 256.0;
        hi = double(b + 1) / 256.0;
    } else {
        const double rest = 1.0 + -a;
        // The upper bound of b and the lower bound of b + 1 are the same expression, so
        // neighbouring intervals meet without a gap. With a = 0.5, i = 2 and b = 10 seen twice,
        // the interval is [327680, 8749056).
        lo = (a * double(b)) / 256.0 + (rest * double(below)) / double(i);
        hi = (a * double(b + 1)) / 256.0 + (rest * double(below + count)) / double(i);
    }
    return ByteInterval{uint32_t(int32_t(lo * 65536.0 * 256.0)), uint32_t(int32_t(hi * 65536.0 * 256.0))};
}

namespace {

struct AdaptiveEstimate {
    uint32_t v;   // the coded weight, a = v / 256
    double cost;  // estimated size of the bytes in bits, the weight excluded
};

AdaptiveEstimate estimateAdaptive(const PaletteTable& palette, int count) {
    // r[i]: relative frequency of byte i among the bytes before it.
    std::vector<double> r(size_t(count), 0.0);
    uint32_t seen[256] = {};
    seen[palette[0]] = 1;
    for (int i = 1; i < count; ++i) {
        r[size_t(i)] = double(seen[palette[size_t(i)]]) / double(i);
        ++seen[palette[size_t(i)]];
    }

    double a = 0.5;
    double s;
    // Fixed-point iteration: the next weight is the mean share of each byte's probability that the
    // uniform part supplies.
    for (;;) {
        double sum = 0.0;
        for (int i = 1; i < count; ++i) sum += (a / 256.0) / ((1.0 + -a) * r[size_t(i)] + a / 256.0);
        s = sum / double(count - 1);
        if (-0.0001 < s - a && s - a < 0.0001) break;
        a = s;
    }
    AdaptiveEstimate estimate;
    // Without a repeated byte s is 1 and v is 256, which encodeUniform could not take over 256;
    // the cost is then 8 bits a byte, so the plain form wins.
    estimate.v = uint32_t(int32_t(s * 256.0));
    a = double(estimate.v) / 256.0;

    double nats = -std::log(1.0 / 256.0);
    // If v truncates to 0 while some byte is new, the logarithm of 0 makes the cost infinite,
    // which also selects the plain form.
    for (int i = 1; i < count; ++i) nats += -std::log(r[size_t(i)] - a * r[size_t(i)] + a / 256.0);
    estimate.cost = nats / std::log(2.0);
    return estimate;
}

}  // namespace

void writePaletteSection(ArithmeticEncoder& encoder, const PaletteTable& palette, int colours, bool storeRaw,
                         Console& console) {
    const int count = 3 * colours;
    const AdaptiveEstimate estimate = estimateAdaptive(palette, count);
    // The added 8 bits pay for the coded weight.
    const bool adaptive = estimate.cost + 8.0 < 24.0 * double(colours) && !storeRaw;

    encoder.encodeUniform(adaptive ? 0 : 1, 2);
    console.write(
        formatText("palette  %6.2f  %c  %6.2f\n", (estimate.cost + 8.0) / 8.0, adaptive ? '<' : '>', double(count)));
    if (!adaptive) {
        for (int i = 0; i < count; ++i) encoder.encodeUniform(palette[size_t(i)], 256);
        return;
    }
    encoder.encodeUniform(estimate.v, 256);
    const double a = double(estimate.v) / 256.0;
    uint32_t seen[256] = {};
    for (int i = 0; i < count; ++i) {
        const int b = palette[size_t(i)];
        uint32_t below = 0;
        for (int value = 0; value < b; ++value) below += seen[value];
        ByteInterval interval = paletteByteInterval(a, b, i, below, seen[b]);
        encoder.encodeInterval(interval.lo, interval.hi, predictionTotal);
        ++seen[b];
    }
}

PaletteTable readPaletteSection(ArithmeticDecoder& decoder, int colours) {
    const int count = 3 * colours;
    PaletteTable palette{};
    if (decoder.decodeUniform(2) == 1) {
        for (int i = 0; i < count; ++i) palette[size_t(i)] = uint8_t(decoder.decodeUniform(256));
        return palette;
    }
    const double a = double(decoder.decodeUniform(256)) / 256.0;
    uint32_t seen[256] = {};
    for (int i = 0; i < count; ++i) {
        const uint32_t target = decoder.decodeTarget(predictionTotal);
        uint32_t below = 0;
        int s = 0;
        ByteInterval interval{};
        for (;; ++s) {
            interval = paletteByteInterval(a, s, i, below, seen[s]);
            // Stopping at 255 keeps seen[s] in range whatever the target; below gains seen[s] only
            // on a miss, so it still counts the values under s.
            if ((interval.lo <= target && target < interval.hi) || s == 255) break;
            below += seen[s];
        }
        decoder.decodeInterval(interval.lo, interval.hi, predictionTotal);
        palette[size_t(i)] = uint8_t(s);
        ++seen[s];
    }
    return palette;
}

}  // namespace tesmar
