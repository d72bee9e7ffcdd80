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
// entry's byte before as the expected value (pictures only).
constexpr size_t componentCount = 5;
constexpr size_t plainBase = 0;
constexpr size_t sameBase = componentCount * 256;
constexpr size_t otherBase = sameBase + componentCount * 65536;
constexpr size_t expectedBase = otherBase + componentCount * 65536;
constexpr size_t entryBase = expectedBase + componentCount * 32;
constexpr size_t counterTotal = entryBase + componentCount * 32;
constexpr uint32_t counterLimit = 255;
constexpr int32_t paletteRate = 24;

// 2a - b clamped to 0..255: the value after a and b (b before a) in a ramp.
int carriedOn(int a, int b) { return std::clamp(2 * a - b, 0, 255); }

}  // namespace

PaletteModel::PaletteModel(bool withinEntry)
    : counters_(counterTotal), weights_(componentCount * 8, 0), withinEntry_(withinEntry) {
    for (size_t c = 0; c < componentCount; ++c) {
        for (size_t i : {0, 1, 2, 4}) weights_[c * 8 + i] = 1365;
        if (withinEntry) weights_[c * 8 + 5] = 1365;
    }
}

void PaletteModel::beginPaletteByte(std::span<const uint8_t> palette, size_t index) {
    const int before = index >= 3 ? palette[index - 3] : 0;
    const int twoBefore = index >= 6 ? palette[index - 6] : 0;
    beginByte(int(index % 3), before, index >= 1 ? palette[index - 1] : 0, carriedOn(before, twoBefore));
    if (withinEntry_ && index % 3 != 0) entryExpected_ = palette[index - 1];
}

void PaletteModel::beginAlphaByte(std::span<const uint8_t> palette, std::span<const uint8_t> alpha, size_t k) {
    const int before = k >= 1 ? alpha[k - 1] : 0;
    const int twoBefore = k >= 2 ? alpha[k - 2] : 0;
    beginByte(3, before, palette[3 * k + 2], carriedOn(before, twoBefore));
}

void PaletteModel::beginByte(int component, int previousSame, int previousOther, int expected) {
    component_ = component;
    same_ = previousSame;
    other_ = previousOther;
    expected_ = expected;
    entryExpected_ = -1;
    prefix_ = 1;
}

uint32_t PaletteModel::predict() {
    const size_t c = size_t(component_), k = size_t(prefix_);
    // prefix holds j bits below its leading 1; they agree with the expected
    // value when they equal its top j bits.
    const int j = std::bit_width(unsigned(prefix_)) - 1;
    const size_t agrees = ((256 | expected_) >> (8 - j)) == prefix_ ? 1 : 0;
    const size_t nextBit = size_t(expected_ >> (7 - j)) & 1;
    chosen_ = {&counters_[plainBase + c * 256 + k], &counters_[sameBase + (c * 256 + size_t(same_)) * 256 + k],
               &counters_[otherBase + (c * 256 + size_t(other_)) * 256 + k],
               &counters_[expectedBase + ((c * 8 + size_t(j)) * 2 + agrees) * 2 + nextBit]};
    for (int i = 0; i < 3; ++i) inputs_[size_t(i)] = int16_t(stretch16(chosen_[size_t(i)]->p16()));
    inputs_[3] = 256;
    inputs_[4] = int16_t(stretch16(chosen_[3]->p16()));
    entryUsed_ = nullptr;
    if (entryExpected_ >= 0) {
        const size_t entryAgrees = ((256 | entryExpected_) >> (8 - j)) == prefix_ ? 1 : 0;
        entryUsed_ = &counters_[entryBase + ((c * 8 + size_t(j)) * 2 + entryAgrees) * 2 +
                                (size_t(entryExpected_ >> (7 - j)) & 1)];
        inputs_[5] = int16_t(stretch16(entryUsed_->p16()));
    } else {
        inputs_[5] = 0;
    }
    p_ = squash(mixDot(inputs_.data(), &weights_[c * 8], 8));
    return uint32_t(p_);
}

void PaletteModel::update(int bit) {
    mixTrain(inputs_.data(), &weights_[size_t(component_) * 8], 8, bit, p_, paletteRate);
    for (Counter* counter : chosen_) counter->update(bit, counterLimit);
    if (entryUsed_ != nullptr) entryUsed_->update(bit, counterLimit);
    prefix_ = 2 * prefix_ + bit;
}

}  // namespace tesmar::format2
