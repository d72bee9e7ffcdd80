// A 2.1 round trip through the library from arbitrary bytes read as a
// picture file (BMP, PNG with every frame, GIF): a small picture it gives is
// compressed in 2.1 and must expand to the very picture; a picture of one
// frame also goes through the single-image path (its image in 2.1) and must
// come back as that image. Refusing the file is an expected outcome; once it
// is read, any Failure is a finding: a picture a reader gave must always
// compress. PNG inputs are tried twice, as picture_reader_check.h does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/failure.h"
#include "fuzz_limits.h"
#include "picture/picture_io.h"
#include "picture_reader_check.h"

namespace tesmar::fuzz {

inline std::string checkFormat21RoundTripRead(std::span<const uint8_t> bytes) {
    Picture picture;
    try {
        picture = readPicture(bytes);
    } catch (const Failure& failure) {
        return failure.exitCode == 9 ? "" : "refused with exit code " + std::to_string(failure.exitCode);
    }
    // Each frame is coded against the canvas: the canvas counts once a frame.
    if (size_t(picture.width) * size_t(picture.height) * picture.frames.size() > maxFuzzPixels) return "";
    // The verification decodes the stream once; decoding it again here would
    // only repeat that, so the stream is written unverified and decoded once.
    const CompressionOptions options{.skipVerification = true, .threads = 1};
    try {
        if (decompressPicture(compressPicture(picture, options)) != picture) return "the picture came back otherwise";
    } catch (const Failure& failure) {
        return "a picture that was read failed: " + failure.message;
    }
    if (picture.frames.size() != 1) return "";
    Image image;
    try {
        image = readImage(bytes);
    } catch (const Failure&) {
        return "";  // a GIF frame the single image cannot take (no table, no entry for the canvas)
    }
    CompressionOptions single = options;
    single.format = FormatVersion::v2_1;
    try {
        Image expected = image;
        // An alpha table of 255 only is stored as none.
        if (std::all_of(image.alpha.begin(), image.alpha.end(), [](uint8_t a) { return a == 255; })) {
            expected.alpha.clear();
        }
        if (decompress(compress(image, single)) != expected) return "the single image came back otherwise";
    } catch (const Failure& failure) {
        return "an image that was read failed: " + failure.message;
    }
    return "";
}

inline std::string checkFormat21RoundTrip(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (pictureKindOf(bytes) != PictureKind::png) return checkFormat21RoundTripRead(bytes);
    if (!affordablePng(bytes)) return "";
    const std::string finding = checkFormat21RoundTripRead(bytes);
    if (!finding.empty()) return finding;
    const std::vector<uint8_t> fixed = withRightCrcs(bytes);
    if (!affordablePng(fixed)) return "";
    const std::string fixedFinding = checkFormat21RoundTripRead(fixed);
    return fixedFinding.empty() ? "" : "with CRCs made right: " + fixedFinding;
}

}  // namespace tesmar::fuzz
