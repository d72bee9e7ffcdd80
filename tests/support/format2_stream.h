// Whole format 2.0 streams straight from the 2.0 codec, without the stream
// encoder's options, report and verification, for the codec's own tests and
// benchmark: magic, width and height, the marker 1, 1, 0, then the body.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "coding/arithmetic_coder.h"
#include "common/byte_sink.h"
#include "format2/format2_decoder.h"
#include "format2/format2_encoder.h"
#include "layout/stream_header.h"
#include "picture/image_form.h"
#include "stream/stream_decoder.h"
#include "tesmar/tesmar.h"

namespace tesmar::testing {

// image: as checkImage takes it.
inline std::vector<uint8_t> format2Stream(const Image& image, const std::function<void(int)>& afterRow = {}) {
    MemorySink sink;
    sink.write(qvzMagic, sizeof qvzMagic);
    ArithmeticEncoder encoder(sink);
    encoder.encodeUniform(uint32_t(image.width), 4096);
    encoder.encodeUniform(uint32_t(image.height), 4096);
    for (uint32_t flag : {1u, 1u, 0u}) encoder.encodeUniform(flag, 2);
    const PixelPlane plane = planeOf(image);
    const PaletteTable palette = paletteOf(image);
    encodeFormat2Body(encoder, SourceImage{plane, palette, image.colours, image.alpha}, afterRow);
    encoder.finish();
    return std::move(sink.bytes);
}

// Reads a stream format2Stream wrote (failing as the decoder does on damage).
inline Image readFormat2Stream(const std::vector<uint8_t>& bytes) {
    BitReader bits(bytes.data(), bytes.size(), 2);
    ArithmeticDecoder decoder(bits);
    DecodedStream stream;
    stream.header.width = int(decoder.decodeUniform(4096));
    stream.header.height = int(decoder.decodeUniform(4096));
    uint32_t marker[3];
    for (uint32_t& flag : marker) flag = decoder.decodeUniform(2);
    if (stream.header.width == 0 || stream.header.height == 0 || marker[0] != 1 || marker[1] != 1 || marker[2] != 0) {
        return Image{};
    }
    stream.header.version = FormatVersion::v2_0;
    decodeFormat2Body(decoder, stream);
    return imageOf(std::move(stream));
}

}  // namespace tesmar::testing
