// Whole format 2.0 streams straight from the 2.0 codec, without the stream
// encoder's options, report and verification, for the codec's own tests and
// benchmark: magic, width and height, the marker 1, 1, 0, then the body.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "coding/arithmetic_coder.h"
#include "common/byte_sink.h"
#include "compress/format2_encoder.h"
#include "decompress/format2_decoder.h"
#include "format/stream_layout.h"

namespace tesmar::testing {

inline std::vector<uint8_t> format2Stream(const Format2Image& image,
                                          const std::function<void(int)>& afterRow = {}) {
    MemorySink sink;
    sink.write(qvzMagic, sizeof qvzMagic);
    ArithmeticEncoder encoder(sink);
    encoder.encodeUniform(uint32_t(image.width), 4096);
    encoder.encodeUniform(uint32_t(image.height), 4096);
    for (uint32_t flag : {1u, 1u, 0u}) encoder.encodeUniform(flag, 2);
    encodeFormat2Body(encoder, image, afterRow);
    encoder.finish();
    return std::move(sink.bytes);
}

// Reads a stream format2Stream wrote (failing as the decoder does on damage).
inline Format2Image readFormat2Stream(const std::vector<uint8_t>& bytes) {
    BitReader bits(bytes.data(), bytes.size(), 2);
    ArithmeticDecoder decoder(bits);
    const int width = int(decoder.decodeUniform(4096));
    const int height = int(decoder.decodeUniform(4096));
    uint32_t marker[3];
    for (uint32_t& flag : marker) flag = decoder.decodeUniform(2);
    if (width == 0 || height == 0 || marker[0] != 1 || marker[1] != 1 || marker[2] != 0) {
        return Format2Image{};
    }
    return decodeFormat2Body(decoder, width, height);
}

}  // namespace tesmar::testing
