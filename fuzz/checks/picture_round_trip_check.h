// A 2.1 round trip of a picture built from arbitrary bytes, field by field,
// so that frames, tables, timing and metadata no reader's file would put
// together still reach the frames model: a picture that passes checkPicture
// must compress (any Failure is a finding) and expand to the very picture
// (an alpha table of 255 only as none).
//
// Input layout, read in order (bytes past the end read as 0): flags (bits
// 0..1: kind bmp, png, gif, gif; bit 2: an alpha table; bit 3: first frame
// hidden; bit 4: a loop count; bit 5: GIF 87a; bits 6..7: metadata blocks),
// canvas width - 1 and height - 1 (modulo 24), palette entries - 1 (0:
// none for a GIF), frames - 1 (modulo 6), the palette, the alpha table, the
// background, colour resolution, aspect and PNG colour type bytes; each
// frame: flags (bit 0: its own table; bits 1..3 disposal; bit 4 blend
// source; bit 5 interlaced; bit 6 control; bit 7 a transparent index),
// left, top, width, height (fitted into the canvas), the own table's entries
// - 1 and bytes, the transparent index, delay (two bytes), denominator, and
// the pixels (modulo the table's entries); each metadata block: tag, place,
// length (modulo 16) and data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/failure.h"
#include "picture/picture_form.h"
#include "tesmar/tesmar.h"

namespace tesmar::fuzz {

// The input as a stream of bytes that ends in zeros.
class FieldBytes {
public:
    FieldBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

inline Picture pictureFromFields(const uint8_t* data, size_t size) {
    FieldBytes in(data, size);
    Picture picture;
    const uint8_t flags = in.next();
    picture.kind = std::min(FileKind(flags & 3), FileKind::gif);
    const bool gif = picture.kind == FileKind::gif;
    picture.width = 1 + in.next() % 24;
    picture.height = 1 + in.next() % 24;
    const uint8_t entriesByte = in.next();
    const size_t entries = gif && entriesByte == 0 ? 0 : size_t(entriesByte) + 1;
    const size_t frames = picture.kind == FileKind::bmp ? 1 : 1 + in.next() % 6;
    picture.palette.resize(3 * entries);
    for (uint8_t& byte : picture.palette) byte = in.next();
    if ((flags & 4) != 0) {
        picture.alpha.resize(entries);
        for (uint8_t& byte : picture.alpha) byte = in.next();
    }
    picture.firstFrameHidden = (flags & 8) != 0;
    if ((flags & 16) != 0) picture.loop = in.next();
    picture.gif89 = (flags & 32) == 0;
    picture.background = in.next();
    picture.colourResolution = 1 + in.next() % 8;
    picture.aspect = in.next();
    picture.pngColourType = in.next() % 7;
    for (size_t k = 0; k < frames; ++k) {
        Frame frame;
        const uint8_t frameFlags = in.next();
        frame.disposal = Disposal((frameFlags >> 1) & 7);
        frame.blend = (frameFlags & 16) != 0 ? Blend::source : Blend::over;
        frame.interlaced = (frameFlags & 32) != 0;
        frame.control = (frameFlags & 64) != 0;
        frame.left = in.next() % picture.width;
        frame.top = in.next() % picture.height;
        frame.width = 1 + in.next() % (picture.width - frame.left);
        frame.height = 1 + in.next() % (picture.height - frame.top);
        if (k == 0 && !gif) {  // the image data covers the canvas
            frame.left = frame.top = 0;
            frame.width = picture.width;
            frame.height = picture.height;
        }
        if ((frameFlags & 1) != 0) {
            frame.palette.resize(3 * (size_t(in.next()) + 1));
            for (uint8_t& byte : frame.palette) byte = in.next();
        }
        if ((frameFlags & 128) != 0) frame.transparent = in.next();
        frame.delayNumerator = uint16_t(in.next() | in.next() << 8);
        frame.delayDenominator = in.next();
        const size_t tableEntries = (frame.palette.empty() ? picture.palette : frame.palette).size() / 3;
        frame.pixels.resize(size_t(frame.width) * size_t(frame.height));
        for (uint8_t& pixel : frame.pixels) pixel = uint8_t(tableEntries == 0 ? 0 : in.next() % tableEntries);
        picture.frames.push_back(std::move(frame));
    }
    // Ancillary PNG chunk types, the first letter in lower case.
    static constexpr uint32_t pngTags[] = {0x74455874 /* tEXt */, 0x67414D41 /* gAMA */, 0x70485973 /* pHYs */,
                                           0x7A545874 /* zTXt */};
    for (int b = 0; b < flags >> 6; ++b) {
        Metadata block;
        const uint8_t tag = in.next();
        block.tag = gif ? tag : pngTags[tag % 4];
        block.place = gif ? in.next() % int(frames + 1) : in.next() % 3;
        const size_t length = in.next() % 16;
        if (gif && length > 0) block.data.push_back(uint8_t(length));
        for (size_t i = 0; i < length; ++i) block.data.push_back(in.next());
        picture.metadata.push_back(std::move(block));
    }
    std::stable_sort(picture.metadata.begin(), picture.metadata.end(),
                     [](const Metadata& a, const Metadata& b) { return a.place < b.place; });
    return picture;
}

// Returns an empty string, or what went wrong.
inline std::string checkPictureRoundTrip(const uint8_t* data, size_t size) {
    const Picture picture = pictureFromFields(data, size);
    try {
        checkPicture(picture);
    } catch (const Failure&) {
        return "";  // no reader gives it: compressPicture refuses it by design
    }
    try {
        const CompressionOptions options{.skipVerification = true, .threads = 1};
        Picture expected = picture;
        // An alpha table of 255 only is kept as none.
        if (std::all_of(picture.alpha.begin(), picture.alpha.end(), [](uint8_t a) { return a == 255; })) {
            expected.alpha.clear();
        }
        if (decompressPicture(compressPicture(picture, options)) != expected) return "the picture came back otherwise";
    } catch (const Failure& failure) {
        return "a picture that passes its check failed: " + failure.message;
    }
    return "";
}

}  // namespace tesmar::fuzz
