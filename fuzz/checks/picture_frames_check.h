// The picture readers (every frame, APNG, metadata) on arbitrary bytes, and
// the writers on what they accept. Refusing a file (exit code 9) is an
// expected outcome; a picture they accept must pass the picture check and
// be drawn frame by frame by the compositor, and written back as its own
// kind it must read back with the same frames,
// palette, alpha and loop (a GIF: the very picture), its metadata less what
// the writer counted as left out. An animation written as the other animated
// kind is refused (9) or reads back with as many frames. PNG inputs are tried
// twice, as picture_reader_check.h does.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/failure.h"
#include "picture/picture_form.h"
#include "picture_reader_check.h"

namespace tesmar::fuzz {

inline std::string checkPictureFramesRead(std::span<const uint8_t> bytes) {
    Picture picture;
    try {
        picture = readPicture(bytes);
    } catch (const Failure& failure) {
        return failure.exitCode == 9 ? "" : "refused with exit code " + std::to_string(failure.exitCode);
    }
    try {
        checkPicture(picture);
    } catch (const Failure& failure) {
        return "read a picture that fails its check: " + failure.message;
    }
    // The compositor draws every frame of a picture that passes the check.
    if (size_t(picture.width) * size_t(picture.height) * picture.frames.size() <= maxFuzzPicturePixels) {
        ShownFrames shown(picture);
        size_t drawn = 0;
        while (shown.next()) ++drawn;
        if (drawn != shown.count() || shown.rgba().size() != size_t(picture.width) * size_t(picture.height) * 4) {
            return "the compositor showed " + std::to_string(drawn) + " of " + std::to_string(shown.count()) +
                   " frames";
        }
    }
    size_t pixels = 0;
    for (const Frame& frame : picture.frames) pixels += frame.pixels.size();
    if (pixels > maxFuzzPicturePixels) return "";  // too slow to write again
    Picture back;
    int leftOut = 0;
    try {
        back = readPicture(writePicture(picture, picture.kind, &leftOut));
    } catch (const Failure& failure) {
        // A BMP file is read as one opaque frame: its own kind always holds it.
        return "written picture does not read back: " + failure.message;
    }
    if (picture.kind == FileKind::gif) {
        if (back != picture) return "written GIF reads back differently";
    } else if (back.frames != picture.frames || back.palette != picture.palette || back.alpha != picture.alpha ||
               back.loop != picture.loop || back.metadata.size() + size_t(leftOut) != picture.metadata.size()) {
        return "written picture reads back differently";
    }
    if (picture.frames.size() == 1) return "";
    const FileKind other = picture.kind == FileKind::gif ? FileKind::png : FileKind::gif;
    std::vector<uint8_t> converted;
    try {
        converted = writePicture(picture, other);
    } catch (const Failure& failure) {
        return failure.exitCode == 9 ? "" : "conversion failed with exit code " + std::to_string(failure.exitCode);
    }
    try {
        if (readPicture(converted).frames.size() != picture.frames.size()) return "converted animation lost frames";
    } catch (const Failure& failure) {
        return "converted animation does not read back: " + failure.message;
    }
    return "";
}

inline std::string checkPictureFrames(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (pictureKindOf(bytes) != PictureKind::png) return checkPictureFramesRead(bytes);
    if (!affordablePng(bytes)) return "";
    const std::string finding = checkPictureFramesRead(bytes);
    if (!finding.empty()) return finding;
    const std::vector<uint8_t> fixed = withRightCrcs(bytes);
    if (!affordablePng(fixed)) return "";
    const std::string fixedFinding = checkPictureFramesRead(fixed);
    return fixedFinding.empty() ? "" : "with CRCs made right: " + fixedFinding;
}

}  // namespace tesmar::fuzz
