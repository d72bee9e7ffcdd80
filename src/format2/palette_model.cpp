#include "format2/palette_model.h"

#include <algorithm>
#include <bit>

#include "format2/mixer.h"

namespace tesmar::format2 {

namespace {

// Counter tables: [component][prefix] (5 x 256), then [component][previous
// same][prefix] and [component][previous other][prefix] (5 x 256 x 256 each),
// then [component][bit position][prefix agrees with the expected value so
// far][the expected value's next bit] (5 x 8 x 2 x 2), then the same for the
// entry's byte before and for the nearest earlier entry's byte as the
// expected value (2.1 only).
constexpr size_t componentCount = 5;
constexpr size_t plainBase = 0;
constexpr size_t sameBase = componentCount * 256;
constexpr size_t otherBase = sameBase + componentCount * 65536;
constexpr size_t expectedBase = otherBase + componentCount * 65536;
constexpr size_t entryBase = expectedBase + componentCount * 32;
constexpr size_t nearestBase = entryBase + componentCount * 32;
constexpr size_t bracketBase = nearestBase + 4 * componentCount * 32;
constexpr size_t counterTotal = bracketBase + 4 * componentCount * 32;
constexpr uint32_t counterLimit = 255;
constexpr int32_t paletteRate = 24;
// 2.1's model, with three inputs more, learns faster: a table of
// a few hundred bytes gives its weights little time (48 earns about 60 % of
// the saving, 192 diverges).
constexpr int32_t extendedRate = 96;

// 2a - b clamped to 0..255: the value after a and b (b before a) in a ramp.
int carriedOn(int a, int b) { return std::clamp(2 * a - b, 0, 255); }

// The value valueOf(m) of the earlier entry m whose components 0..keys-1
// lie nearest (least sum of squared differences) to those of entry k, the
// latest on a tie, | the distance's bucket << 8; -1 for k = 0. Unsorted
// palettes of a few hues hold each hue's entries along one curve, so the
// components coded first pick out the rest.
template <class ValueOf>
int nearestEarlier(std::span<const uint8_t> palette, size_t k, size_t keys, ValueOf valueOf) {
    int best = -1, bestDistance = 0;
    for (size_t m = 0; m < k; ++m) {
        int distance = 0;
        for (size_t c = 0; c < keys; ++c) {
            const int d = int(palette[3 * m + c]) - int(palette[3 * k + c]);
            distance += d * d;
        }
        if (best < 0 || distance <= bestDistance) {
            best = int(valueOf(m));
            bestDistance = distance;
        }
    }
    if (best < 0) return -1;
    const int bucket = bestDistance == 0 ? 0 : bestDistance <= 8 ? 1 : bestDistance <= 64 ? 2 : 3;
    return best | bucket << 8;
}

// floor(a / b) for b > 0.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Component j of entry k read off the earlier entries on either side of it
// in component j - 1 (the nearest at or below, the nearest at or above, the
// latest on a tie): interpolated between the two, or carried by the same
// difference from the one side there is. A table of one hue's shades in any
// order lies along a line. The value | the gap's bucket << 8; -1 for k = 0.
int bracketed(std::span<const uint8_t> palette, size_t k, size_t j) {
    const int key = palette[3 * k + j - 1];
    int below = -1, above = -1;
    for (size_t m = 0; m < k; ++m) {
        const int v = palette[3 * m + j - 1];
        if (v <= key && (below < 0 || v >= palette[3 * size_t(below) + j - 1])) below = int(m);
        if (v >= key && (above < 0 || v <= palette[3 * size_t(above) + j - 1])) above = int(m);
    }
    if (below < 0 && above < 0) return -1;
    const auto at = [&](int m, size_t c) { return int(palette[3 * size_t(m) + c]); };
    if (below < 0 || above < 0) {
        const int m = below < 0 ? above : below;
        return std::clamp(at(m, j) + key - at(m, j - 1), 0, 255) | 3 << 8;
    }
    const int gap = at(above, j - 1) - at(below, j - 1);
    if (gap == 0) return at(below, j);
    const int value = at(below, j) + floorDiv((at(above, j) - at(below, j)) * (key - at(below, j - 1)), gap);
    return std::clamp(value, 0, 255) | (gap <= 8 ? 1 : 2) << 8;
}

// The counter of an expected-value input: by component, bit position j,
// whether the bits so far agree with the expected value, and its next bit.
size_t expectedSlot(size_t component, int j, int prefix, int expected) {
    const size_t agrees = ((256 | expected) >> (8 - j)) == prefix ? 1 : 0;
    return ((component * 8 + size_t(j)) * 2 + agrees) * 2 + (size_t(expected >> (7 - j)) & 1);
}

}  // namespace

PaletteModel::PaletteModel(FormatVersion version)
    : counters_(counterTotal), weights_(componentCount * 8, 0), extended_(version != FormatVersion::v2_0) {
    for (size_t c = 0; c < componentCount; ++c) {
        for (size_t i : {0, 1, 2, 4}) weights_[c * 8 + i] = 1365;
        if (extended_) weights_[c * 8 + 5] = weights_[c * 8 + 6] = weights_[c * 8 + 7] = 1365;
    }
}

void PaletteModel::beginPaletteByte(std::span<const uint8_t> palette, size_t index) {
    const int before = index >= 3 ? palette[index - 3] : 0;
    const int twoBefore = index >= 6 ? palette[index - 6] : 0;
    beginByte(int(index % 3), before, index >= 1 ? palette[index - 1] : 0, carriedOn(before, twoBefore));
    if (extended_ && index % 3 != 0) {
        entryExpected_ = palette[index - 1];
        const size_t j = index % 3;
        nearestExpected_ = nearestEarlier(palette, index / 3, j, [&](size_t m) { return palette[3 * m + j]; });
        bracketExpected_ = bracketed(palette, index / 3, index % 3);
    }
}

void PaletteModel::beginAlphaByte(std::span<const uint8_t> palette, std::span<const uint8_t> alpha, size_t k) {
    const int before = k >= 1 ? alpha[k - 1] : 0;
    const int twoBefore = k >= 2 ? alpha[k - 2] : 0;
    beginByte(3, before, palette[3 * k + 2], carriedOn(before, twoBefore));
}

void PaletteModel::beginUsed(std::span<const uint8_t> palette, std::span<const uint8_t> used, size_t k) {
    const size_t previous = k >= 1 ? used[k - 1] : 1;
    size_t nearest = 2;
    if (extended_ && k >= 1) {
        nearest = size_t(nearestEarlier(palette, k, 3, [&](size_t m) { return used[m]; }) & 255);
    }
    usedRow_ = nearest * 2 + previous;
}

void PaletteModel::beginByte(int component, int previousSame, int previousOther, int expected) {
    component_ = component;
    same_ = previousSame;
    other_ = previousOther;
    expected_ = expected;
    entryExpected_ = nearestExpected_ = bracketExpected_ = -1;
    prefix_ = 1;
}

uint32_t PaletteModel::predict() {
    const size_t c = size_t(component_), k = size_t(prefix_);
    // prefix holds j bits below its leading 1; they agree with the expected
    // value when they equal its top j bits.
    const int j = std::bit_width(unsigned(prefix_)) - 1;
    chosen_ = {&counters_[plainBase + c * 256 + k], &counters_[sameBase + (c * 256 + size_t(same_)) * 256 + k],
               &counters_[otherBase + (c * 256 + size_t(other_)) * 256 + k],
               &counters_[expectedBase + expectedSlot(c, j, prefix_, expected_)]};
    for (int i = 0; i < 3; ++i) inputs_[size_t(i)] = int16_t(stretch16(chosen_[size_t(i)]->p16()));
    inputs_[3] = 256;
    inputs_[4] = int16_t(stretch16(chosen_[3]->p16()));
    entryUsed_ = entryExpected_ >= 0 ? &counters_[entryBase + expectedSlot(c, j, prefix_, entryExpected_)] : nullptr;
    inputs_[5] = entryUsed_ != nullptr ? int16_t(stretch16(entryUsed_->p16())) : 0;
    nearestUsed_ = nearestExpected_ >= 0
                       ? &counters_[nearestBase + expectedSlot(c + componentCount * size_t(nearestExpected_ >> 8), j,
                                                               prefix_, nearestExpected_ & 255)]
                       : nullptr;
    inputs_[6] = nearestUsed_ != nullptr ? int16_t(stretch16(nearestUsed_->p16())) : 0;
    bracketUsed_ = bracketExpected_ >= 0
                       ? &counters_[bracketBase + expectedSlot(c + componentCount * size_t(bracketExpected_ >> 8), j,
                                                               prefix_, bracketExpected_ & 255)]
                       : nullptr;
    inputs_[7] = bracketUsed_ != nullptr ? int16_t(stretch16(bracketUsed_->p16())) : 0;
    p_ = squash(mixDot(inputs_.data(), &weights_[c * 8], 8));
    return uint32_t(p_);
}

void PaletteModel::update(int bit) {
    mixTrain(inputs_.data(), &weights_[size_t(component_) * 8], 8, bit, p_, extended_ ? extendedRate : paletteRate);
    for (Counter* counter : chosen_) counter->update(bit, counterLimit);
    if (entryUsed_ != nullptr) entryUsed_->update(bit, counterLimit);
    if (nearestUsed_ != nullptr) nearestUsed_->update(bit, counterLimit);
    if (bracketUsed_ != nullptr) bracketUsed_->update(bit, counterLimit);
    prefix_ = 2 * prefix_ + bit;
}

}  // namespace tesmar::format2
