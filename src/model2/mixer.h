// Integer mixing of logits (format 2.0): a weight row per selecting context,
// a dot product with the rounding written out, and its training step.
#pragma once

#include <cstdint>

namespace tesmar::model2 {

// Inputs are logits -2047..2047 (1/256 units), weights int16 with 4096 = 1.0.
// The mixed logit is (sum over i of floor(x_i * w_i / 256)) >> 4 (arithmetic
// shifts); the row has n inputs, n a multiple of 8 (unused inputs are 0).
inline int32_t mixDot(const int16_t* x, const int16_t* w, int n) {
    int32_t sum = 0;
    for (int i = 0; i < n; ++i) sum += (int32_t(x[i]) * w[i]) >> 8;
    return sum >> 4;
}

// After bit y was coded with the row's own probability p16 = squash(mixed
// logit): err = ((y << 16) - p16) * rate >> 10, then every weight becomes
// w_i + ((x_i * err + 8192) >> 14), clamped to -32768..32767.
inline void mixTrain(const int16_t* x, int16_t* w, int n, int y, int32_t p16, int32_t rate) {
    const int32_t err = (((y << 16) - p16) * rate) >> 10;
    for (int i = 0; i < n; ++i) {
        int32_t v = w[i] + ((int32_t(x[i]) * err + 8192) >> 14);
        if (v < -32768) v = -32768;
        if (v > 32767) v = 32767;
        w[i] = int16_t(v);
    }
}

}  // namespace tesmar::model2
