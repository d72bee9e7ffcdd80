/*
 * Predicts palette and alpha bytes bit by bit from three adaptive counters whose logits a small
 * mixer combines. A begin method sets the byte's context, then predict and update alternate for
 * its eight bits. update trains the counters, inputs and probability left by the last predict, so
 * it needs one before it.
 */
#include "model2/palette_model.h"

#include <algorithm>

#include "model2/mixer.h"

namespace tesmar::model2 {

namespace {

// Counter tables: [component][prefix] (5 x 256), then [component][previous
// same][prefix] and [component][previous other][prefix] (5 x 256 x 256 each).
constexpr size_t componentCount = 5;
constexpr size_t plainBase = 0;
constexpr size_t sameBase = componentCount * 256;
constexpr size_t otherBase = sameBase + componentCount * 65536;
constexpr size_t counterTotal = otherBase + componentCount * 65536;
constexpr uint32_t counterLimit = 255;
constexpr int32_t paletteRate = 24;

}  // namespace

PaletteModel::PaletteModel() : counters_(counterTotal), weights_(componentCount * 8, 0) {
    for (size_t c = 0; c < componentCount; ++c) {
        // 1365 is about a third of 4096, the weight 1.0, so mixing starts as the average of the
        // three counters' logits.
        for (size_t i = 0; i < 3; ++i) weights_[c * 8 + i] = 1365;
    }
}

void PaletteModel::beginPaletteByte(const std::vector<uint8_t>& palette, size_t index) {
    // For index 3, the blue of entry 1, the contexts are byte 0, the previous blue, and byte 2,
    // the previous red.
    beginByte(int(index % 3), index >= 3 ? palette[index - 3] : 0, index >= 1 ? palette[index - 1] : 0);
}

void PaletteModel::beginAlphaByte(const std::vector<uint8_t>& palette, const std::vector<uint8_t>& alpha, size_t k) {
    beginByte(3, k >= 1 ? alpha[k - 1] : 0, palette[3 * k + 2]);
}

void PaletteModel::beginByte(int component, int previousSame, int previousOther) {
    component_ = component;
    same_ = previousSame;
    other_ = previousOther;
    // The leading 1 keeps prefixes of different lengths apart: 1 before the first bit, at most 255
    // before the eighth.
    prefix_ = 1;
}

uint32_t PaletteModel::predict() {
    const size_t c = size_t(component_), k = size_t(prefix_);
    chosen_ = {&counters_[plainBase + c * 256 + k], &counters_[sameBase + (c * 256 + size_t(same_)) * 256 + k],
               &counters_[otherBase + (c * 256 + size_t(other_)) * 256 + k]};
    for (int i = 0; i < 3; ++i) inputs_[size_t(i)] = int16_t(stretch16(chosen_[size_t(i)]->p16()));
    inputs_[3] = 256;
    p_ = squash(mixDot(inputs_.data(), &weights_[c * 8], 8));
    return uint32_t(p_);
}

void PaletteModel::update(int bit) {
    mixTrain(inputs_.data(), &weights_[size_t(component_) * 8], 8, bit, p_, paletteRate);
    for (Counter* counter : chosen_) counter->update(bit, counterLimit);
    prefix_ = 2 * prefix_ + bit;
}

}  // namespace tesmar::model2
