// The QVZ decoder on arbitrary bytes, in all three modes and (sixteen colours)
// with the dedicated decoder's store running out. Failing with a message and
// an exit code is an expected outcome; the paths must agree with each other,
// and a decoded BMP must read back as the image the verification mode sees. Anything else (crash, sanitizer report, other exception, hang,
// excessive memory) is a finding of the fuzzer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "bmp_read_back.h"
#include "fuzz_limits.h"
#include "outcome.h"
#include "common/console.h"
#include "decompress/decoder.h"

namespace tesmar::fuzz {

// Nodes of the sixteen-colour store when its hand-over is checked.
inline constexpr size_t fallbackNodes = 64;

// Returns an empty string, or what went wrong.
inline std::string checkQvzDecoder(const uint8_t* data, size_t size) {
    const std::optional<StreamHeader> header = peekHeader(data, size);
    if (!affordable(header)) return "";
    NullConsole console;
    auto decodeIn = [&](DecoderMode mode) { return outcomeOf([&] { return decode(data, size, mode, console); }); };
    const Outcome general = decodeIn(DecoderMode::generalOnly);
    // The dedicated sixteen-colour decoder (normal mode) must give the same
    // bytes, or fail in the same way, as the general path.
    const Outcome normal = decodeIn(DecoderMode::normal);
    if (!(normal == general)) return "normal and general-only decoding differ";
    const Outcome verification = decodeIn(DecoderMode::verification);
    if (verification.failed != general.failed || verification.message != general.message ||
        verification.exitCode != general.exitCode) {
        return "verification mode fails differently from general-only decoding";
    }
    if (header && header->colours == 16) {
        // The dedicated decoder hands over to the general path when its store
        // runs out; a store of a few nodes makes that happen on most inputs.
        const Outcome handedOver = outcomeOf([&] {
            const DecodedStream stream =
                decodeStream(data, size, DecoderMode::normal, console, DecoderLimits{fallbackNodes});
            DecodedImage image;
            image.bytes.resize(48 + stream.plane.pixels.size());
            std::copy_n(stream.palette.begin(), 48, image.bytes.begin());
            std::copy(stream.plane.pixels.begin(), stream.plane.pixels.end(), image.bytes.begin() + 48);
            image.headerSize = 48;
            image.pixelSize = stream.plane.pixels.size();
            return image;
        });
        if (!(handedOver == verification)) return "decoding after the sixteen-colour store ran out differs";
    }
    if (general.failed) return "";

    BmpContent bmp;
    try {
        bmp = readBmp(general.bytes);
    } catch (const Failure& failure) {
        return "decoded BMP does not read back: " + failure.message;
    }
    const size_t paletteBytes = 3 * size_t(bmp.colours);
    const size_t pixels = bmp.plane.pixels.size();
    if (general.headerSize + general.pixelSize != general.bytes.size() || verification.headerSize != paletteBytes ||
        verification.pixelSize != pixels || verification.bytes.size() != paletteBytes + pixels) {
        return "decoded sizes disagree";
    }
    if (!std::equal(verification.bytes.begin(), verification.bytes.begin() + long(paletteBytes), bmp.palette.begin())) {
        return "BMP palette differs from the verification buffer";
    }
    // The BMP holds palette indices, the verification buffer coded numbers;
    // they are equal, or (renumbered sixteen-colour files) one permutation
    // maps the one onto the other.
    std::map<uint8_t, uint8_t> indexOf;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t coded = verification.bytes[paletteBytes + i];
        const uint8_t index = bmp.plane.pixels[i];
        if (coded >= bmp.colours) return "decoded colour out of range";
        if (indexOf.emplace(coded, index).first->second != index) return "BMP pixels are not the decoded plane";
        if (bmp.colours == 256 && coded != index) return "256-colour BMP pixels are not the decoded plane";
    }
    std::set<uint8_t> indexes;
    for (const auto& [coded, index] : indexOf) indexes.insert(index);
    if (indexes.size() != indexOf.size()) return "two coded colours became one palette index";
    return "";
}

}  // namespace tesmar::fuzz
