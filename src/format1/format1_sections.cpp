// The 1.x sections after the palette: the mixing weights and the colour order.
#include "format1/format1_sections.h"

#include "common/failure.h"

namespace tesmar {

// Works row by row: the first r weights become 16-bit integers, the last takes what is left of
// 65536, and the integers go back into the table as fractions. Row 0 codes nothing and comes out
// as 1.0.
void writeWeights(ArithmeticEncoder& encoder, LambdaTable& weights) {
    for (int r = 0; r < 8; ++r) {
        int64_t q[8] = {};
        int64_t sum = 0;
        for (int k = 0; k < r; ++k) {
            // The cast truncates, so 0.3 gives 19660 from 19660.8; the lost fractions end up in
            // the row's last weight.
            q[k] = int64_t(weights[r][k] * 65536.0);
            if (q[k] < 0) q[k] = 0;
            // A weight of 1.0 would be 65536, beyond a uniform value over 65536.
            if (q[k] > 65535) q[k] = 65535;
        }
        // Keeps some uniform share in the mixture, so a colour without counts still has weight
        // behind it.
        if (r > 0 && q[0] == 0) q[0] = 1;
        for (int k = 0; k < r; ++k) sum += q[k];
        q[r] = 65536 - sum;
        // Raising weight 0 or weights adding up to more than 1 can overshoot. With 1, 65535 and 2
        // the remainder is -2, so the largest after weight 0 drops to 65533 and the last becomes
        // 0.
        if (q[r] < 0) {
            int j = 0;
            int64_t largest = 0;
            for (int k = 1; k < r; ++k) {
                if (q[k] > largest) {
                    largest = q[k];
                    j = k;
                }
            }
            q[j] += q[r];
            q[r] = 0;
        }
        for (int k = 0; k < r; ++k) encoder.encodeUniform(uint32_t(q[k]), 65536);
        // Division by 65536 is exact in a double, so these equal the values readWeights rebuilds.
        for (int k = 0; k <= r; ++k) weights[r][k] = double(q[k]) / 65536.0;
    }
}

LambdaTable readWeights(ArithmeticDecoder& decoder) {
    LambdaTable weights{};
    for (int r = 0; r < 8; ++r) {
        uint32_t sum = 0;
        double last = 1.0;
        for (int k = 0; k < r; ++k) {
            uint32_t q = decoder.decodeUniform(65536);
            sum += q;
            weights[r][k] = double(q) / 65536.0;
            // Exact as well, every value being a multiple of 1/65536, so no rounding separates the
            // two sides.
            last = last - weights[r][k];
        }
        // A negative last weight would make the bounds fall with the index.
        if (sum > 65536) fail(Problem::damagedQvz);
        weights[r][r] = last;
    }
    return weights;
}

// Codes each entry as its position among the numbers not yet used: an order starting 2, 0, 1 gives
// 2, 0, 0. The search relies on order holding each of 0 to 15 once.
void writeColourOrder(ArithmeticEncoder& encoder, const ColourOrder& order) {
    uint8_t list[16];
    for (int i = 0; i < 16; ++i) list[i] = uint8_t(i);
    int length = 16;
    for (int i = 0; i < 15; ++i) {
        int j = 0;
        while (list[j] != order[i]) ++j;
        encoder.encodeUniform(uint32_t(j), uint32_t(16 - i));
        for (int m = j; m + 1 < length; ++m) list[m] = list[m + 1];
        --length;
    }
}

ColourOrder readColourOrder(ArithmeticDecoder& decoder) {
    uint8_t list[16];
    for (int i = 0; i < 16; ++i) list[i] = uint8_t(i);
    int length = 16;
    ColourOrder order{};
    for (int i = 0; i < 15; ++i) {
        // The range shrinks with the list, so j falls on a number still unused and the result is a
        // permutation.
        int j = int(decoder.decodeUniform(uint32_t(16 - i)));
        order[i] = list[j];
        for (int m = j; m + 1 < length; ++m) list[m] = list[m + 1];
        --length;
    }
    // One number remains, so the last entry needs no code.
    order[15] = list[0];
    return order;
}

}  // namespace tesmar
