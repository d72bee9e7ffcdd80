// The verification's comparison of a decoded stream with its source.
#include "stream/verification.h"

#include <algorithm>

#include "common/failure.h"

namespace tesmar {

namespace {

// The stream keeps an alpha table of 255 only as none.
bool sameAlpha(std::span<const uint8_t> source, const std::vector<uint8_t>& decoded) {
    if (decoded.empty()) return !hasTransparency(source);
    return std::equal(source.begin(), source.end(), decoded.begin(), decoded.end());
}

}  // namespace

DecodedStream decodeForVerification(ByteFeed& stream, Console& console) {
    DecodeOptions options;
    options.dedicatedPathAllowed = false;  // the path whose store is the compressor's own
    options.announce = false;
    return decodeStream(stream, options, console);
}

void compareWithSource(DecodedStream& decoded, const SourceImage& image) {
    const size_t paletteBytes = size_t(3 * image.colours);
    const bool sameTables =
        decoded.header.colours == image.colours && decoded.header.width == image.plane.width &&
        decoded.header.height == image.plane.height &&
        std::equal(image.palette.begin(), image.palette.begin() + long(paletteBytes), decoded.palette.begin()) &&
        sameAlpha(image.alpha, decoded.alpha);
    if (!sameTables || takePaletteIndexPlane(decoded).pixels != image.plane.pixels) {
        fail(Problem::verifyError);
    }
}

void verifyStream(std::span<const uint8_t> stream, const SourceImage& image, Console& console) {
    SpanFeed feed(stream);
    DecodedStream decoded = decodeForVerification(feed, console);
    compareWithSource(decoded, image);
}

}  // namespace tesmar
