/*
 * Runs one CRC-32 through palette, alpha and pixels in turn, using a table built at compile time,
 * and codes the result as two 16-bit halves.
 */
#include "format2/image_check.h"

#include <array>

namespace tesmar::format2 {

namespace {

constexpr std::array<uint32_t, 256> crcTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // For n = 128, seven plain shifts leave 1 and the eighth gives 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

uint32_t addBytes(uint32_t crc, std::span<const uint8_t> bytes) {
    for (uint8_t byte : bytes) crc = crcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc;
}

}  // namespace

uint32_t imageCheck(std::span<const uint8_t> palette, std::span<const uint8_t> alpha, int colours,
                    std::span<const uint8_t> pixels) {
    uint32_t crc = addBytes(0xFFFFFFFFu, palette);
    if (alpha.empty()) {
        // An image without an alpha table thus gets the same value as one whose table is all 255.
        for (int k = 0; k < colours; ++k) crc = addBytes(crc, std::array<uint8_t, 1>{255});
    } else {
        crc = addBytes(crc, alpha);
    }
    return addBytes(crc, pixels) ^ 0xFFFFFFFFu;
}

void writeImageCheck(ArithmeticEncoder& encoder, uint32_t check) {
    encoder.encodeUniform(check >> 16, 65536);
    encoder.encodeUniform(check & 0xFFFF, 65536);
}

uint32_t readImageCheck(ArithmeticDecoder& decoder) {
    // Read in its own statement because C++ may evaluate the operands of | in either order.
    const uint32_t high = decoder.decodeUniform(65536);
    return (high << 16) | decoder.decodeUniform(65536);
}

}  // namespace tesmar::format2
