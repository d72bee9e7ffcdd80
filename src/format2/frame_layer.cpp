// The 2.1 picture layer. Its fields are written once, as templates over the
// direction (LayerWriter, LayerReader), in the order of docs/format-2.1.md.
#include "format2/frame_layer.h"

#include <algorithm>
#include <vector>

#include "common/failure.h"
#include "common/pixel_plane.h"
#include "format2/format2_decoder.h"
#include "format2/format2_encoder.h"
#include "format2/image_check.h"
#include "layout/stream_header.h"
#include "picture/picture_form.h"

namespace tesmar {
namespace {

// Motion is searched and sent within this many pixels each way.
constexpr int motionReach = 3;

// A yes-or-no that is usually the same: P(1) on 16 bits, moved a sixteenth
// of the way to each outcome.
struct AdaptiveBit {
    uint32_t p1 = 32768;
    uint32_t zeroShare() const { return std::clamp<uint32_t>(65536 - p1, 1, 65535); }
    void update(int bit) { p1 = bit ? p1 + ((65536 - p1) >> 4) : p1 - (p1 >> 4); }
};

struct LayerWriter {
    ArithmeticEncoder& coder;
    format2::PaletteModel& palette;

    // value - least in 0..n-1.
    template <class T>
    void number(const T& value, uint32_t n, int least = 0) {
        coder.encodeUniform(uint32_t(int64_t(value) - least), n);
    }
    // 0..2^32-1 as two halves.
    template <class T>
    void wide(const T& value) {
        coder.encodeUniform(uint32_t(value) >> 16, 65536);
        coder.encodeUniform(uint32_t(value) & 0xFFFF, 65536);
    }
    bool bit(AdaptiveBit& model, bool value) {
        coder.encodeBinary(value ? 1 : 0, model.zeroShare());
        model.update(value ? 1 : 0);
        return value;
    }
    // A palette of 1..256 entries (count first, less one) with its alpha.
    void colours(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& alpha, int least) {
        number(bytes.size() / 3 - size_t(least), 257 - uint32_t(least));
        encodeFormat2Palette(coder, palette, bytes, alpha);
    }
};

struct LayerReader {
    ArithmeticDecoder& coder;
    format2::PaletteModel& palette;

    template <class T>
    void number(T& value, uint32_t n, int least = 0) {
        value = T(int64_t(coder.decodeUniform(n)) + least);
    }
    template <class T>
    void wide(T& value) {
        const uint32_t high = coder.decodeUniform(65536);
        value = T(high << 16 | coder.decodeUniform(65536));
    }
    bool bit(AdaptiveBit& model, bool) {
        const int value = coder.decodeBinary(model.zeroShare());
        model.update(value);
        return value != 0;
    }
    void colours(std::vector<uint8_t>& bytes, std::vector<uint8_t>& alpha, int least) {
        size_t entries = 0;
        number(entries, 257 - uint32_t(least));
        bytes.assign(3 * (entries + size_t(least)), 0);
        encodeOrDecode(bytes, alpha);
    }
    void encodeOrDecode(std::vector<uint8_t>& bytes, std::vector<uint8_t>& alpha) {
        decodeFormat2Palette(coder, palette, bytes, alpha);
    }
};

bool reading(const LayerWriter&) { return false; }
bool reading(const LayerReader&) { return true; }

// The fields of the picture before its metadata and frames.
template <class Io, class P>
void codeHead(Io& io, P& picture) {
    io.number(picture.kind, 3);
    io.number(picture.gif89, 2);
    io.number(picture.firstFrameHidden, 2);
    io.wide(picture.loop);  // -1 as 2^32 - 1
    io.number(picture.background, 256);
    io.number(picture.colourResolution, 8, 1);
    io.number(picture.aspect, 256);
    io.number(picture.pngColourType, 7);
}

template <class Io, class P>
void codeMetadata(Io& io, P& block) {
    io.wide(block.tag);
    io.number(block.place, 65536);
}

// A frame's fields but its rectangle and palette; sent only when they differ
// from the frame before.
struct Timing {
    int transparent;
    uint16_t delayNumerator, delayDenominator;
    uint8_t disposal, blend;
    bool interlaced, waitForInput;
    bool operator==(const Timing&) const = default;
};

Timing timingOf(const Frame& frame) {
    return Timing{frame.transparent + 1,   uint16_t(frame.delayNumerator), uint16_t(frame.delayDenominator),
                  uint8_t(frame.disposal), uint8_t(frame.blend),           frame.interlaced,
                  frame.waitForInput};
}

void applyTiming(Frame& frame, const Timing& timing) {
    frame.transparent = timing.transparent - 1;
    frame.delayNumerator = timing.delayNumerator;
    frame.delayDenominator = timing.delayDenominator;
    frame.disposal = Disposal(timing.disposal);
    frame.blend = Blend(timing.blend);
    frame.interlaced = timing.interlaced;
    frame.waitForInput = timing.waitForInput;
}

template <class Io, class T>
void codeTiming(Io& io, T& timing) {
    io.number(timing.transparent, 257);
    io.number(timing.delayNumerator, 65536);
    io.number(timing.delayDenominator, 65536);
    io.number(timing.disposal, 8);
    io.number(timing.blend, 2);
    io.number(timing.interlaced, 2);
    io.number(timing.waitForInput, 2);
}

template <class Io, class F>
void codeRectangle(Io& io, F& frame) {
    io.number(frame.left, 4096);
    io.number(frame.top, 4096);
    io.number(frame.width, 4096, 1);
    io.number(frame.height, 4096, 1);
}

// CRC-32 of every field the layer holds and of the metadata, in a fixed
// serialisation: the frames' planes carry checks of their own.
uint32_t layerCheck(const Picture& picture) {
    std::vector<uint8_t> bytes;
    const auto put = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
    };
    put(uint32_t(picture.kind));
    put(uint32_t(picture.width));
    put(uint32_t(picture.height));
    put(uint32_t(picture.loop));
    put(uint32_t(picture.firstFrameHidden) | uint32_t(picture.gif89) << 1);
    put(uint32_t(picture.background) | uint32_t(picture.colourResolution) << 8 | uint32_t(picture.aspect) << 16 |
        uint32_t(picture.pngColourType) << 24);
    bytes.insert(bytes.end(), picture.palette.begin(), picture.palette.end());
    bytes.insert(bytes.end(), picture.alpha.begin(), picture.alpha.end());
    for (const Frame& frame : picture.frames) {
        put(uint32_t(frame.left) | uint32_t(frame.top) << 16);
        put(uint32_t(frame.width) | uint32_t(frame.height) << 16);
        const Timing timing = timingOf(frame);
        put(uint32_t(timing.transparent) | uint32_t(timing.disposal) << 16 | uint32_t(timing.blend) << 24);
        put(uint32_t(timing.delayNumerator) | uint32_t(timing.delayDenominator) << 16);
        put(uint32_t(timing.interlaced) | uint32_t(timing.waitForInput) << 1);
        bytes.insert(bytes.end(), frame.palette.begin(), frame.palette.end());
    }
    for (const Metadata& block : picture.metadata) {
        put(block.tag);
        put(uint32_t(block.place));
        put(uint32_t(block.data.size()));
        bytes.insert(bytes.end(), block.data.begin(), block.data.end());
    }
    return format2::imageCheck({}, {}, 0, bytes);
}

// The canvas in palette indices as the frames leave it (256: nothing drawn),
// from which each frame's reference planes are cut.
class FrameCanvas {
public:
    FrameCanvas(int width, int height)
        : width_(width), height_(height), under_(size_t(width) * size_t(height), 256), shown_(under_) {}

    // The planes for a frame at its rectangle moved by (dx, dy).
    void cut(const Frame& frame, int dx, int dy, std::vector<uint16_t>& shown, std::vector<uint16_t>& under) const {
        shown.assign(frame.pixels.size(), 256);
        under.assign(frame.pixels.size(), 256);
        for (int y = 0; y < frame.height; ++y) {
            const int cy = frame.top + y + dy;
            if (cy < 0 || cy >= height_) continue;
            for (int x = 0; x < frame.width; ++x) {
                const int cx = frame.left + x + dx;
                if (cx < 0 || cx >= width_) continue;
                const size_t at = size_t(cy) * size_t(width_) + size_t(cx);
                shown[size_t(y) * size_t(frame.width) + size_t(x)] = shown_[at];
                under[size_t(y) * size_t(frame.width) + size_t(x)] = under_[at];
            }
        }
    }

    // The offset within motionReach at which what the frame is drawn over
    // agrees with the most of its pixels; (0, 0) first among equals.
    std::pair<int, int> motionOf(const Frame& frame) const {
        std::pair<int, int> best{0, 0};
        if (frame.pixels.size() > (size_t(1) << 20)) return best;
        long bestCount = -1;
        for (int dy : {0, -1, 1, -2, 2, -3, 3}) {
            for (int dx : {0, -1, 1, -2, 2, -3, 3}) {
                long count = 0;
                for (int y = 0; y < frame.height; ++y) {
                    const int cy = frame.top + y + dy;
                    if (cy < 0 || cy >= height_) continue;
                    for (int x = 0; x < frame.width; ++x) {
                        const int cx = frame.left + x + dx;
                        if (cx < 0 || cx >= width_) continue;
                        count += under_[size_t(cy) * size_t(width_) + size_t(cx)] ==
                                 frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)];
                    }
                }
                if (count > bestCount) {
                    bestCount = count;
                    best = {dx, dy};
                }
            }
        }
        return best;
    }

    // Draws the frame (transparent pixels leave the canvas when it blends
    // over), then applies its disposal for the next.
    void draw(const Frame& frame) {
        const std::vector<uint16_t> before = under_;
        shown_ = under_;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                const uint8_t p = frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)];
                if (frame.blend == Blend::over && p == frame.transparent) continue;
                shown_[size_t(frame.top + y) * size_t(width_) + size_t(frame.left + x)] = p;
            }
        }
        if (frame.disposal == Disposal::previous) {
            under_ = before;
        } else {
            under_ = shown_;
            if (frame.disposal == Disposal::background) {
                for (int y = 0; y < frame.height; ++y) {
                    std::fill_n(under_.begin() + ptrdiff_t(size_t(frame.top + y) * size_t(width_) + size_t(frame.left)),
                                frame.width, uint16_t(256));
                }
            }
        }
    }

private:
    int width_, height_;
    std::vector<uint16_t> under_, shown_;
};

// A frame's palette as the body codes it: padded to 16 or 256 entries, with
// its alpha (the picture's, for a frame without a table of its own).
struct BodyPalette {
    PaletteTable bytes{};
    std::vector<uint8_t> alpha;
    int colours = 16;
};

BodyPalette bodyPaletteOf(const Picture& picture, const Frame& frame) {
    const std::vector<uint8_t>& table = frame.palette.empty() ? picture.palette : frame.palette;
    BodyPalette body;
    body.colours = table.size() <= 48 ? 16 : 256;
    std::copy(table.begin(), table.end(), body.bytes.begin());
    if (frame.palette.empty() && !picture.alpha.empty()) {
        body.alpha.assign(size_t(body.colours), 255);
        std::copy(picture.alpha.begin(), picture.alpha.end(), body.alpha.begin());
    }
    return body;
}

}  // namespace

int pictureColourCount(const Picture& picture) {
    const Frame& first = picture.frames.front();
    return (first.palette.empty() ? picture.palette : first.palette).size() <= 48 ? 16 : 256;
}

void encodeFormat21Picture(ArithmeticEncoder& encoder, const Picture& picture,
                           const std::function<void(int)>& afterFrame) {
    writeColourCount(encoder, pictureColourCount(picture));
    encoder.encodeUniform(1, 2);
    format2::PaletteModel paletteModel;
    LayerWriter io{encoder, paletteModel};
    codeHead(io, picture);
    io.number(picture.frames.size() - 1, 65535);
    io.colours(picture.palette, picture.alpha, 0);
    io.number(picture.metadata.size(), 65536);
    for (const Metadata& block : picture.metadata) {
        codeMetadata(io, block);
        io.wide(block.data.size());
        for (uint8_t byte : block.data) encoder.encodeUniform(byte, 256);
    }

    FrameCanvas canvas(picture.width, picture.height);
    AdaptiveBit sameTiming, wholeCanvas, ownPalette, stillMotion;
    std::vector<uint16_t> shown, under;
    for (size_t k = 0; k < picture.frames.size(); ++k) {
        const Frame& frame = picture.frames[k];
        const Timing timing = timingOf(frame);
        if (!io.bit(sameTiming, k > 0 && timing == timingOf(picture.frames[k - 1]))) codeTiming(io, timing);
        if (!io.bit(wholeCanvas, frame.width == picture.width && frame.height == picture.height)) {
            codeRectangle(io, frame);
        }
        if (io.bit(ownPalette, !frame.palette.empty())) io.colours(frame.palette, {}, 1);
        const BodyPalette body = bodyPaletteOf(picture, frame);
        PixelPlane plane;
        plane.width = frame.width;
        plane.height = frame.height;
        plane.pixels = frame.pixels;
        const SourceImage image{plane, body.bytes, body.colours, body.alpha};
        if (k == 0) {
            encodeFormat2Plane(encoder, paletteModel, FormatVersion::v2_1, image, nullptr);
        } else {
            const auto [dx, dy] = canvas.motionOf(frame);
            if (!io.bit(stillMotion, dx == 0 && dy == 0)) {
                io.number(dx + motionReach, 2 * motionReach + 1);
                io.number(dy + motionReach, 2 * motionReach + 1);
            }
            canvas.cut(frame, dx, dy, shown, under);
            const format2::FrameReference reference{shown.data(), under.data()};
            encodeFormat2Plane(encoder, paletteModel, FormatVersion::v2_1, image, &reference);
        }
        canvas.draw(frame);
        if (afterFrame) afterFrame(int(k));
    }
    format2::writeImageCheck(encoder, layerCheck(picture));
}

void decodeFormat21Picture(ArithmeticDecoder& decoder, DecodedStream& stream,
                           const std::function<void(int)>& afterFrame) {
    Picture picture;
    picture.width = stream.header.width;
    picture.height = stream.header.height;
    format2::PaletteModel paletteModel;
    LayerReader io{decoder, paletteModel};
    codeHead(io, picture);
    if (uint32_t(picture.kind) > 2) fail(Problem::damagedQvz);
    size_t frames = 0;
    io.number(frames, 65535);
    ++frames;
    io.colours(picture.palette, picture.alpha, 0);
    size_t blocks = 0;
    io.number(blocks, 65536);
    // Every byte costs the decoder at least one coded symbol of 8 bits, so a
    // length beyond the data would end it; the bound keeps a damaged length
    // from allocating before that.
    constexpr size_t largestBlock = size_t(1) << 28;
    for (size_t b = 0; b < blocks; ++b) {
        Metadata block;
        size_t length = 0;
        codeMetadata(io, block);
        io.wide(length);
        if (length > largestBlock) fail(Problem::damagedQvz);
        block.data.resize(length);
        for (uint8_t& byte : block.data) byte = uint8_t(decoder.decodeUniform(256));
        picture.metadata.push_back(std::move(block));
    }

    FrameCanvas canvas(picture.width, picture.height);
    AdaptiveBit sameTiming, wholeCanvas, ownPalette, stillMotion;
    std::vector<uint16_t> shown, under;
    uint64_t pixels = 0;
    Timing timing{};
    for (size_t k = 0; k < frames; ++k) {
        Frame frame;
        if (!io.bit(sameTiming, false) || k == 0) codeTiming(io, timing);
        applyTiming(frame, timing);
        frame.width = picture.width;
        frame.height = picture.height;
        if (!io.bit(wholeCanvas, false)) {
            codeRectangle(io, frame);
        }
        if (frame.left + frame.width > picture.width || frame.top + frame.height > picture.height) {
            fail(Problem::damagedQvz);
        }
        pixels += uint64_t(frame.width) * uint64_t(frame.height);
        if (pixels > maxPicturePixels) fail(Problem::damagedQvz);
        if (io.bit(ownPalette, false)) {
            std::vector<uint8_t> none;
            io.colours(frame.palette, none, 1);
        }
        const BodyPalette body = bodyPaletteOf(picture, frame);
        const std::span<const uint8_t> bodyBytes(body.bytes.data(), 3 * size_t(body.colours));
        if (k == 0) {
            frame.pixels = decodeFormat2Plane(decoder, paletteModel, FormatVersion::v2_1, frame.width, frame.height,
                                              bodyBytes, body.alpha, nullptr);
        } else {
            int dx = 0, dy = 0;
            if (!io.bit(stillMotion, false)) {
                io.number(dx, 2 * motionReach + 1);
                io.number(dy, 2 * motionReach + 1);
                dx -= motionReach;
                dy -= motionReach;
            }
            frame.pixels.resize(size_t(frame.width) * size_t(frame.height));
            canvas.cut(frame, dx, dy, shown, under);
            const format2::FrameReference reference{shown.data(), under.data()};
            frame.pixels = decodeFormat2Plane(decoder, paletteModel, FormatVersion::v2_1, frame.width, frame.height,
                                              bodyBytes, body.alpha, &reference);
        }
        if (k == 0) {
            stream.palette = body.bytes;
            stream.alpha = body.alpha;
            stream.header.colours = body.colours;
            stream.plane.width = frame.width;
            stream.plane.height = frame.height;
            stream.plane.pixels = frame.pixels;
        }
        canvas.draw(frame);
        picture.frames.push_back(std::move(frame));
        if (afterFrame) afterFrame(int(k));
    }
    if (format2::readImageCheck(decoder) != layerCheck(picture)) fail(Problem::damagedQvz);
    try {
        checkPicture(picture);
    } catch (const Failure&) {
        fail(Problem::damagedQvz);
    }
    stream.picture = std::move(picture);
}

}  // namespace tesmar
