// The QVZ decoder on arbitrary bytes, through both pixel paths and (sixteen
// colours) with the dedicated decoder's store running out. Failing with a
// message and an exit code is an expected outcome; the paths must agree with
// each other, and the BMP built from the result must read back as the
// decoded image. Anything else (crash, sanitizer report, other exception, hang,
// excessive memory) is a finding of the fuzzer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "bmp_read_back.h"
#include "common/console.h"
#include "fuzz_limits.h"
#include "outcome.h"
#include "picture/bmp_writer.h"
#include "stream/stream_decoder.h"

namespace tesmar::fuzz {

// Nodes of the sixteen-colour store when its hand-over is checked.
inline constexpr size_t fallbackNodes = 64;

// A decoded stream as bytes: the palette (3 x colours), the colour order
// where the stream has one, then the plane in coded numbers.
inline std::vector<uint8_t> decodedBytes(const DecodedStream& stream) {
    const StreamHeader& header = stream.header;
    std::vector<uint8_t> bytes(stream.palette.begin(), stream.palette.begin() + 3 * header.colours);
    if (hasColourOrder(header.version, header.colours))
        bytes.insert(bytes.end(), stream.order.begin(), stream.order.end());
    bytes.insert(bytes.end(), stream.plane.pixels.begin(), stream.plane.pixels.end());
    return bytes;
}

// Returns an empty string, or what went wrong.
inline std::string checkQvzDecoder(const uint8_t* data, size_t size) {
    const std::optional<StreamHeader> header = peekHeader(data, size);
    if (!affordable(header)) return "";
    NullConsole console;
    const std::span<const uint8_t> qvz(data, size);
    auto decodeWith = [&](const DecodeOptions& options) {
        return outcomeOf([&] { return decodedBytes(decodeStream(qvz, options, console)); });
    };
    const Outcome general = decodeWith(DecodeOptions{.dedicatedPathAllowed = false});
    // The dedicated sixteen-colour decoder must give the same stream, or
    // fail in the same way, as the general path.
    if (!(decodeWith(DecodeOptions{}) == general)) return "the dedicated and the general path differ";
    if (header && header->colours == 16) {
        // The dedicated decoder hands over to the general path when its store
        // runs out; a store of a few nodes makes that happen on most inputs.
        const Outcome handedOver = decodeWith(DecodeOptions{.limits = DecoderLimits{fallbackNodes}});
        if (!(handedOver == general)) return "decoding after the sixteen-colour store ran out differs";
    }
    if (general.failed) return "";

    BmpContent bmp;
    DecodedStream stream = decodeStream(qvz, DecodeOptions{.dedicatedPathAllowed = false}, console);
    const PixelPlane coded = stream.plane;
    try {
        bmp = readBmp(buildBmpImage(takePaletteIndexPlane(stream), stream.header.colours, stream.palette).bytes);
    } catch (const Failure& failure) {
        return "decoded BMP does not read back: " + failure.message;
    }
    const size_t paletteBytes = 3 * size_t(bmp.colours);
    const size_t pixels = bmp.plane.pixels.size();
    if (bmp.colours != stream.header.colours || pixels != coded.pixels.size()) return "decoded sizes disagree";
    if (!std::equal(stream.palette.begin(), stream.palette.begin() + long(paletteBytes), bmp.palette.begin())) {
        return "BMP palette differs from the decoded palette";
    }
    // The BMP holds palette indices, the decoded plane coded numbers; they
    // are equal, or (renumbered sixteen-colour files) one permutation maps
    // the one onto the other.
    std::map<uint8_t, uint8_t> indexOf;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t codedColour = coded.pixels[i];
        const uint8_t index = bmp.plane.pixels[i];
        if (codedColour >= bmp.colours) return "decoded colour out of range";
        if (indexOf.emplace(codedColour, index).first->second != index) return "BMP pixels are not the decoded plane";
        if (bmp.colours == 256 && codedColour != index) return "256-colour BMP pixels are not the decoded plane";
    }
    std::set<uint8_t> indexes;
    for (const auto& [codedColour, index] : indexOf) indexes.insert(index);
    if (indexes.size() != indexOf.size()) return "two coded colours became one palette index";
    return "";
}

}  // namespace tesmar::fuzz
