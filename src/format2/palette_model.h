// The small context-mixing model of format 2.0's palette section: each byte
// (a colour component or an alpha value) is coded as 8 decisions, most
// significant first, predicted from four counters mixed by one weight row
// per component. Shared by the encoder and the decoder.
//
// Use per byte: beginByte(...); 8 times { p = predict(); code; update(bit); }.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "format2/fixed_point.h"
#include "layout/format_version.h"

namespace tesmar::format2 {

class PaletteModel {
public:
    // 2.1 adds two inputs for green and red, the entry's byte before as
    // their expected value (grey and near-grey palettes), and the same byte
    // of the earlier entry nearest in the components before (a hue's entries
    // scattered over the table); a third, the byte read off the earlier
    // entries on either side in the component before (a hue's shades lie
    // along a line); a faster rate; and used-colour flags that read the
    // nearest colour's.
    explicit PaletteModel(FormatVersion version);

    // Palette byte index (3 per entry: blue, green, red) of palette, whose
    // earlier bytes are known. Contexts: the same component of the previous
    // entry, and the byte before (for blue: the previous entry's red); 0
    // where there is none. Expected value: the same component carried on
    // from the two previous entries (a ramp costs almost nothing).
    void beginPaletteByte(std::span<const uint8_t> palette, size_t index);
    // Alpha value of entry k: contexts the previous entry's alpha and the
    // entry's red; expected value carried on from the two previous alphas.
    void beginAlphaByte(std::span<const uint8_t> palette, std::span<const uint8_t> alpha, size_t k);
    uint32_t predict();  // P(1) on 16 bits, 1..65535
    void update(int bit);
    int value() const { return prefix_ & 255; }  // after 8 updates

    // The weight class (colour_tree.h) of a used entry: context the previous
    // used entry's class (0 for the first).
    void beginClassByte(int previousClass) { beginByte(4, previousClass, 0, previousClass); }

    // The used-colour flags: one decision each for entry k of palette (3
    // bytes an entry), used holding the flags of entries 0..k-1; counter
    // chosen by the previous entry's flag (1 before the first) and, for
    // 2.1, by the flag of the earlier entry nearest in colour (the
    // colours an image uses lie together). Use: beginUsed; predictUsed;
    // code; updateUsed(bit).
    void beginUsed(std::span<const uint8_t> palette, std::span<const uint8_t> used, size_t k);
    uint32_t predictUsed() const { return used_[usedRow_].p16() | 1; }
    void updateUsed(int bit) { used_[usedRow_].update(bit, 255); }

private:
    // component: 0 blue, 1 green, 2 red, 3 alpha, 4 weight class.
    void beginByte(int component, int previousSame, int previousOther, int expected);

    std::vector<Counter> counters_;  // three tables, see palette_model.cpp
    std::array<int16_t, 8> inputs_{};
    std::vector<int16_t> weights_;  // [component][8]
    std::array<Counter*, 4> chosen_{};
    Counter* entryUsed_ = nullptr;
    Counter* nearestUsed_ = nullptr;
    Counter* bracketUsed_ = nullptr;
    std::array<Counter, 6> used_{};  // [nearest's flag, 2: none][previous flag]
    size_t usedRow_ = 0;
    bool extended_ = false;  // 2.1's additions
    int component_ = 0, same_ = 0, other_ = 0, expected_ = 0;
    int entryExpected_ = -1;    // the entry's byte before, for extended_; -1 none
    int nearestExpected_ = -1;  // the nearest earlier entry's byte, for extended_; -1 none
    int bracketExpected_ = -1;  // bracketed(), for extended_; -1 none
    int prefix_ = 1;            // 1 followed by the bits so far
    int32_t p_ = 32768;
};

}  // namespace tesmar::format2
