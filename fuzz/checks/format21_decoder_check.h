// The 2.1 decoder on arbitrary bytes: decoded only when the header is a 2.1
// header within the fuzz pixel limit. The stream decodes or fails as a
// damaged or cut stream ("invalid QVZ file.\n", 3 or 9); a single image it
// gives must pass the 2.0 decoder target's image checks; a picture must pass
// the picture check and be written as its own kind (or refused with the
// message naming the option that would hold it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "format2_body_decoding.h"
#include "format2_decoder_check.h"
#include "picture/picture_form.h"

namespace tesmar::fuzz {

inline std::string checkFormat21Decoder(const uint8_t* data, size_t size) {
    std::string finding;
    std::optional<DecodedStream> decoded = decodeFormatTwoBody(data, size, FormatVersion::v2_1, finding);
    if (!decoded) return finding;
    DecodedStream& stream = *decoded;
    if (!stream.picture) return checkDecodedImage(stream);
    try {
        checkPicture(*stream.picture);
    } catch (const Failure& failure) {
        return "decoded a picture that fails its check: " + failure.message;
    }
    size_t pixels = 0;
    for (const Frame& frame : stream.picture->frames) pixels += frame.pixels.size();
    if (pixels > maxFuzzPixels * 16) return "";
    try {
        writePicture(*stream.picture, stream.picture->kind);
    } catch (const Failure& failure) {
        if (failure.message.find("cannot hold") != std::string::npos) return "";
        return "decoded picture cannot be written: " + failure.message;
    }
    return "";
}

}  // namespace tesmar::fuzz
