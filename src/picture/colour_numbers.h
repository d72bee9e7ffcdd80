// Numbers the distinct colours of an image in order of first appearance, up
// to 256: the palette of a PNG file that has none of its own.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tesmar {

class ColourNumbers {
public:
    ColourNumbers() { slots_.fill(empty); }

    // colour: any 32-bit value. Returns its number 0..255, or -1 when it would
    // be the 257th distinct colour (it is not added).
    int numberOf(uint32_t colour) {
        if (colour == lastColour_ && lastNumber_ >= 0) return lastNumber_;
        // 1024 slots for at most 256 colours: short probe runs.
        size_t slot = (colour * 2654435761u) >> 22;
        while (slots_[slot] != empty && colours_[size_t(slots_[slot])] != colour) slot = (slot + 1) % slots_.size();
        if (slots_[slot] == empty) {
            if (colours_.size() == 256) return -1;
            slots_[slot] = int16_t(colours_.size());
            colours_.push_back(colour);
        }
        lastColour_ = colour;
        lastNumber_ = slots_[slot];
        return lastNumber_;
    }

    // The colours by number.
    const std::vector<uint32_t>& colours() const { return colours_; }

private:
    static constexpr int16_t empty = -1;
    std::array<int16_t, 1024> slots_;
    std::vector<uint32_t> colours_;
    uint32_t lastColour_ = 0;
    int lastNumber_ = -1;
};

}  // namespace tesmar
