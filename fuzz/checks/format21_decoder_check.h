// The 2.1 decoder on arbitrary bytes: decoded only when the header is a 2.1
// header within the fuzz pixel limit. The stream decodes or fails as a
// damaged or cut stream ("invalid QVZ file.\n", 3 or 9); a picture it gives
// must pass the picture check and be written as its own kind (or refused
// with the message naming the option that would hold it).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/console.h"
#include "fuzz_limits.h"
#include "picture/picture_form.h"
#include "stream/stream_decoder.h"

namespace tesmar::fuzz {

inline std::string checkFormat21Decoder(const uint8_t* data, size_t size) {
    const std::optional<StreamHeader> header = peekHeader(data, size);
    if (!header || header->version != FormatVersion::v2_1 || !affordable(header)) return "";
    NullConsole console;
    DecodedStream stream;
    try {
        stream = decodeStream(std::span<const uint8_t>(data, size), DecodeOptions{}, console);
    } catch (const Failure& failure) {
        if (failure.message == "invalid QVZ file.\n" && (failure.exitCode == 3 || failure.exitCode == 9)) return "";
        return "a 2.1 body failed otherwise than as a damaged stream: " + failure.message;
    }
    if (!stream.picture) return "";  // a single image: the 2.x decoder target's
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
