// The 2.1 picture layer. Its fields are written once, as templates over the
// direction (LayerWriter, LayerReader), in the order of docs/format-2.1.md.
#include "format2/frame_layer.h"

#include <algorithm>
#include <array>
#include <deque>
#include <initializer_list>
#include <vector>

#include "common/failure.h"
#include "common/pixel_plane.h"
#include "format2/format2_decoder.h"
#include "format2/format2_encoder.h"
#include "format2/image_check.h"
#include "format2/mixer.h"
#include "layout/stream_header.h"
#include "picture/picture_form.h"

namespace tesmar {
namespace {

// Motion is searched and sent within this many pixels each way.
constexpr int motionReach = 3;
// The stored frame a frame is seen beside is one of this many before it.
constexpr int farthestBack = 8;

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
    int binary(int value, uint32_t zeroShare) {
        coder.encodeBinary(value, zeroShare);
        return value;
    }
    bool flag(bool value) {
        coder.encodeUniform(value ? 1 : 0, 2);
        return value;
    }
    // A value the reader takes from what it read before; the writer has it.
    template <class T, class U>
    void take(const T&, const U&) {}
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
    int binary(int, uint32_t zeroShare) { return coder.decodeBinary(zeroShare); }
    bool flag(bool) { return coder.decodeUniform(2) != 0; }
    template <class T, class U>
    void take(T& value, const U& from) {
        value = T(from);
    }
    void colours(std::vector<uint8_t>& bytes, std::vector<uint8_t>& alpha, int least) {
        size_t entries = 0;
        number(entries, 257 - uint32_t(least));
        bytes.assign(3 * (entries + size_t(least)), 0);
        decodeFormat2Palette(coder, palette, bytes, alpha);
    }
};

// The metadata's bytes, most significant bit first, each bit predicted by a
// mix of six counters (2.0's, with the bits of the byte so far): under the
// byte before, the two and the three before, the byte at the same offset in
// the block before with the byte before, that byte with how long this block
// has followed the block before, the offset in the block, and the byte the
// two blocks before carry on to with that run. Text such as GIF comments and
// PNG keywords repeats within and across blocks, and names of numbered
// frames count up ("dot-1", "dot-2").
class MetadataBytes {
public:
    MetadataBytes() : weights_(8 * 8, 0) {
        for (size_t i = 0; i < weights_.size(); ++i) weights_[i] = i % 8 < inputs ? int16_t(firstWeight) : 0;
    }

    // A block begins: its bytes are seen beside the block before's. The
    // tables are had at the first (most pictures have no metadata).
    void startBlock() {
        if (counters_.empty()) counters_.resize(size_t(inputs) * rows * 256);
        twoBack_.swap(lastBlock_);
        lastBlock_.swap(block_);
        block_.clear();
        agreed_ = 0;
    }

    template <class Io>
    uint8_t code(Io& io, uint8_t value) {
        const uint32_t offset = uint32_t(block_.size());
        const int above = offset < lastBlock_.size() ? lastBlock_[offset] : 256;
        // above + (above - the block two before's there): a counting field's next value.
        const int carried =
            above < 256 && offset < twoBack_.size() ? std::clamp(2 * above - twoBack_[offset], 0, 255) : 256;
        const std::array<uint32_t, inputs> row = {
            uint32_t(previous_),
            hashRow(1, {previous_, before_}),
            hashRow(2, {previous_, before_, third_}),
            hashRow(3, {above, previous_}),
            hashRow(4, {above, std::min(agreed_, 3)}),
            hashRow(5, {int(std::min<uint32_t>(offset, 63))}),
            hashRow(6, {carried, std::min(agreed_, 3)}),
        };
        int node = 1;
        for (int i = 7; i >= 0; --i) {
            std::array<Counter*, inputs> used{};
            alignas(16) std::array<int16_t, 8> x{};
            for (size_t k = 0; k < inputs; ++k) {
                used[k] = &counters_[(k * rows + row[k]) * 256 + size_t(node)];
                x[k] = int16_t(format2::stretch16(used[k]->p16()));
            }
            int16_t* w = &weights_[size_t(7 - i) * 8];
            const int32_t mixed = format2::squashFast(format2::mixDot(x.data(), w, 8));
            // Held within 1/16 .. 15/16, so that a byte costs at least 3/4 of a
            // bit: a stream of n bytes holds at most about 11 n bytes of
            // metadata, which bounds what a damaged one makes the decoder hold.
            const uint32_t p = std::clamp<uint32_t>(uint32_t(mixed), 4096, 61440);
            const int bit = io.binary((value >> i) & 1, 65536 - p);
            format2::mixTrain(x.data(), w, 8, bit, mixed, learningRate);
            for (Counter* counter : used) counter->update(bit, counterLimit);
            node = node * 2 + bit;
        }
        const int byte = node & 0xFF;
        agreed_ = byte == above ? agreed_ + 1 : 0;
        third_ = before_;
        before_ = previous_;
        previous_ = byte;
        block_.push_back(uint8_t(byte));
        return uint8_t(byte);
    }

private:
    static constexpr size_t inputs = 7;
    static constexpr int firstWeight = 1092;  // a tenth of 65536 shared by six
    static constexpr size_t rows = 1024;      // hashed contexts per input (the first: the byte before)
    static constexpr uint32_t counterLimit = 30;
    static constexpr int32_t learningRate = 48;

    // Values hashed with number to a row, as the pixel contexts' hashes are.
    static uint32_t hashRow(int number, std::initializer_list<int> values) {
        uint32_t h = uint32_t(number + 1) * 0x9E3779B1u;
        for (int v : values) h = (h ^ uint32_t(v)) * 0x2545F491u;
        return format2::finishHash(h) >> 22;
    }

    using Counter = format2::Counter;
    std::vector<Counter> counters_;  // [input][row][bits so far]
    std::vector<int16_t> weights_;   // [bit position][input]
    std::vector<uint8_t> block_, lastBlock_, twoBack_;
    int previous_ = 0, before_ = 0, third_ = 0;
    int agreed_ = 0;  // bytes of this block equal to the block before's at their offsets, in a row
};

// The fields of the picture before its metadata and frames.
// Each group of fields behind a flag: sent only when it differs from a
// default Picture's.
template <class Io, class P, class N>
void codeHead(Io& io, P& picture, N& frames, N& blocks) {
    const Picture defaults;
    io.number(picture.kind, 3);
    const bool gifFields = picture.gif89 != defaults.gif89 || picture.background != defaults.background ||
                           picture.colourResolution != defaults.colourResolution || picture.aspect != defaults.aspect;
    if (io.flag(gifFields)) {
        io.number(picture.gif89, 2);
        io.number(picture.background, 256);
        io.number(picture.colourResolution, 8, 1);
        io.number(picture.aspect, 256);
    }
    const bool pngFields =
        picture.firstFrameHidden != defaults.firstFrameHidden || picture.pngColourType != defaults.pngColourType;
    if (io.flag(pngFields)) {
        io.number(picture.firstFrameHidden, 2);
        io.number(picture.pngColourType, 7);
    }
    if (io.flag(picture.loop != defaults.loop)) io.wide(picture.loop);
    if (io.flag(frames > 1)) {
        io.number(frames, 65534, 2);
    } else {
        io.take(frames, 1);
    }
    if (io.flag(blocks > 0)) {
        io.number(blocks, 65535, 1);
    } else {
        io.take(blocks, 0);
    }
}

template <class Io, class P>
void codeMetadata(Io& io, P& block, const Metadata& before, std::array<AdaptiveBit, 4>& models) {
    if (!io.bit(models[0], block.tag == before.tag)) {
        io.wide(block.tag);
    } else {
        io.take(block.tag, before.tag);
    }
    if (!io.bit(models[1], block.place == before.place + 1)) {
        io.number(block.place, 65536);
    } else {
        io.take(block.place, before.place + 1);
    }
}

// 0..2^32-1: the block before's again (0 before the first), else short
// ones in a byte.
template <class Io, class T>
void codeLength(Io& io, T& length, size_t before, std::array<AdaptiveBit, 4>& models) {
    if (io.bit(models[3], length == before)) {
        io.take(length, before);
    } else if (io.bit(models[2], length < 256)) {
        io.number(length, 256);
    } else {
        io.wide(length);
    }
}

// A frame's fields but its rectangle and palette; sent only when they differ
// from the frame before.
struct Timing {
    int transparent;
    uint16_t delayNumerator, delayDenominator;
    uint8_t disposal, blend;
    bool interlaced, waitForInput, control;
    bool operator==(const Timing&) const = default;
};

Timing timingOf(const Frame& frame) {
    return Timing{frame.transparent + 1,
                  uint16_t(frame.delayNumerator),
                  uint16_t(frame.delayDenominator),
                  uint8_t(frame.disposal),
                  uint8_t(frame.blend),
                  frame.interlaced,
                  frame.waitForInput,
                  frame.control};
}

void applyTiming(Frame& frame, const Timing& timing) {
    frame.transparent = timing.transparent - 1;
    frame.delayNumerator = timing.delayNumerator;
    frame.delayDenominator = timing.delayDenominator;
    frame.disposal = Disposal(timing.disposal);
    frame.blend = Blend(timing.blend);
    frame.interlaced = timing.interlaced;
    frame.waitForInput = timing.waitForInput;
    frame.control = timing.control;
}

// A frame's rectangle on the canvas.
struct Rectangle {
    int left, top, width, height;
};

Rectangle rectangleOf(const Frame& frame) { return {frame.left, frame.top, frame.width, frame.height}; }

// The values member had in earlier (the frames two back and further, the
// nearest first), each once and none equal to before, the frame before's:
// animations cycle through a few rectangles, delays and transparent indices.
template <class S, class M>
std::vector<int> recentOf(const std::vector<S>& earlier, M S::*member, int before) {
    std::vector<int> values;
    for (const S& s : earlier) {
        const int v = int(s.*member);
        if (v != before && std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
    }
    return values;
}

// The adaptive bits of one field: the frame before's value, one of the
// recent values.
struct FieldBits {
    AdaptiveBit same, recent;
};

// A field that is usually the frame before's, else often one of the recent
// values: an adaptive bit for each, then the place among the recent values
// or the value (value - least in 0..n-1).
template <class Io, class V>
void codeField(Io& io, V& value, int before, const std::vector<int>& recent, uint32_t n, int least, FieldBits& bits) {
    if (io.bit(bits.same, int(value) == before)) {
        io.take(value, before);
        return;
    }
    size_t at = size_t(std::find(recent.begin(), recent.end(), int(value)) - recent.begin());
    if (!recent.empty() && io.bit(bits.recent, at < recent.size())) {
        io.number(at, uint32_t(recent.size()));
        io.take(value, recent[at]);
    } else {
        io.number(value, n, least);
    }
}

// Each timing field against the frame before's and the recent ones (earlier:
// the timings two frames back and further).
template <class Io>
void codeTiming(Io& io, Timing& timing, const Timing& before, const std::vector<Timing>& earlier,
                std::array<FieldBits, 8>& bits) {
    const auto field = [&](auto member, uint32_t n, FieldBits& b) {
        codeField(io, timing.*member, int(before.*member), recentOf(earlier, member, int(before.*member)), n, 0, b);
    };
    field(&Timing::transparent, 257, bits[0]);
    field(&Timing::delayNumerator, 65536, bits[1]);
    field(&Timing::delayDenominator, 65536, bits[2]);
    field(&Timing::disposal, 8, bits[3]);
    field(&Timing::blend, 2, bits[4]);
    field(&Timing::interlaced, 2, bits[5]);
    field(&Timing::waitForInput, 2, bits[6]);
    field(&Timing::control, 2, bits[7]);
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
        put(uint32_t(timing.interlaced) | uint32_t(timing.waitForInput) << 1 | uint32_t(timing.control) << 2);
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

// A frame's transparent index as a colour, 256 for none.
int transparentOf(const Frame& frame) {
    return frame.transparent >= 0 && frame.transparent < 256 ? frame.transparent : 256;
}

// The candidate of most agreements (the first among equals) when it beats
// candidate 0, the default, by more than a quarter of the pixels; else 0.
size_t clearWinner(const std::vector<long>& counts, size_t pixels) {
    size_t best = 0;
    for (size_t i = 1; i < counts.size(); ++i) {
        if (counts[i] > counts[best]) best = i;
    }
    return counts.empty() || counts[best] <= counts[0] + long(pixels / 4) ? 0 : best;
}

// The canvas in palette indices as the frames leave it (256: nothing drawn),
// and the frames drawn last, from which each frame's reference planes are cut.
class FrameCanvas {
public:
    FrameCanvas(int width, int height)
        : width_(width), height_(height), under_(size_t(width) * size_t(height), 256), shown_(under_) {}

    // The planes for a rectangle (a frame's, or the whole canvas) moved by
    // (dx, dy): width x height values each from shown and under.
    void cut(const Frame& rect, int dx, int dy, uint16_t* shown, uint16_t* under) const {
        for (int y = 0; y < rect.height; ++y) {
            const int cy = rect.top + y + dy;
            for (int x = 0; x < rect.width; ++x) {
                const int cx = rect.left + x + dx;
                const size_t to = size_t(y) * size_t(rect.width) + size_t(x);
                const bool inside = cx >= 0 && cx < width_ && cy >= 0 && cy < height_;
                const size_t at = inside ? size_t(cy) * size_t(width_) + size_t(cx) : 0;
                shown[to] = inside ? shown_[at] : 256;
                under[to] = inside ? under_[at] : 256;
            }
        }
    }

    // The stored plane for a rectangle: frame k - back as stored at each of
    // its places (back 1..the frames drawn, at most farthestBack), its
    // transparent index given as transparent, 256 outside its rectangle.
    void cutStored(const Frame& rect, int back, int transparent, uint16_t* out) const {
        const Frame& frame = *stored_[stored_.size() - size_t(back)];
        for (int y = 0; y < rect.height; ++y) {
            for (int x = 0; x < rect.width; ++x) {
                out[size_t(y) * size_t(rect.width) + size_t(x)] =
                    uint16_t(storedAt(frame, rect.left + x, rect.top + y, transparent));
            }
        }
    }

    // The frame drawn 1..farthestBack before that agrees with the most of
    // frame's pixels (the nearest among equals), taken only when it agrees
    // with more than a quarter of them beyond the frame before: on the real
    // animations a small gain in agreement bought no saving in the pixels
    // worth the field; 1 when none is drawn.
    int backOf(const Frame& frame) const {
        std::vector<long> counts;
        for (int back = 1; back <= int(stored_.size()); ++back) {
            const Frame& other = *stored_[stored_.size() - size_t(back)];
            long count = 0;
            for (int y = 0; y < frame.height; ++y) {
                for (int x = 0; x < frame.width; ++x) {
                    count += storedAt(other, frame.left + x, frame.top + y, transparentOf(frame)) ==
                             frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)];
                }
            }
            counts.push_back(count);
        }
        return 1 + clearWinner(counts, frame.pixels.size());
    }

    // The offset within motionReach at which what the frame is drawn over
    // agrees with the most of its pixels ((0, 0) first among equals), taken
    // as backOf's frame is: only beyond (0, 0) by more than a quarter.
    std::pair<int, int> motionOf(const Frame& frame) const {
        constexpr std::array<int, 2 * motionReach + 1> order = {0, -1, 1, -2, 2, -3, 3};
        if (frame.pixels.size() > (size_t(1) << 20)) return {0, 0};
        std::vector<long> counts;
        for (int dy : order) {
            for (int dx : order) {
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
                counts.push_back(count);
            }
        }
        const size_t best = clearWinner(counts, frame.pixels.size());
        return {order[best % order.size()], order[best / order.size()]};
    }

    // Draws the frame (transparent pixels leave the canvas when it blends
    // over), then applies its disposal for the next.
    void draw(const Frame& frame) {
        if (stored_.size() == farthestBack) stored_.pop_front();
        stored_.push_back(&frame);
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
    // Frame's pixel at canvas place (x, y), its transparent index given as
    // transparent; 256 outside its rectangle.
    static int storedAt(const Frame& frame, int x, int y, int transparent) {
        if (x < frame.left || y < frame.top || x >= frame.left + frame.width || y >= frame.top + frame.height) {
            return 256;
        }
        const int p = frame.pixels[size_t(y - frame.top) * size_t(frame.width) + size_t(x - frame.left)];
        return p == frame.transparent ? transparent : p;
    }

    int width_, height_;
    std::vector<uint16_t> under_, shown_;
    // The last farthestBack frames drawn, kept by the caller (the picture's).
    std::deque<const Frame*> stored_;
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

// Where a frame's reference planes are cut: shown and under moved by (dx,
// dy), the stored plane from the frame back frames before.
struct Move {
    int dx = 0, dy = 0, back = 1;
};

// The stacked bands code every frame's transparent index as one colour, the
// first frame's that has one within the palette: a band swaps its frame's index with that one,
// in its pixels and in its reference planes, so that a transparent area reads
// the same in every band whichever index each frame chose.
struct TransparentSwap {
    int common = -1, own = -1;  // -1: none
    int operator()(int v) const {
        if (common < 0 || own < 0) return v;
        return v == own ? common : v == common ? own : v;
    }
};

// Only indices within the picture's palette are swapped: the band's pixels
// stay below its entries.
TransparentSwap swapOf(const Picture& picture, const Frame& frame) {
    const int entries = int(picture.palette.size() / 3);
    const auto inside = [&](int index) { return index >= 0 && index < entries; };
    for (const Frame& other : picture.frames) {
        if (inside(other.transparent)) return {other.transparent, inside(frame.transparent) ? frame.transparent : -1};
    }
    return {};
}

// The frames' places in a stacked plane, each in its band of the canvas's
// height, with the transparent index as the band codes it.
std::vector<format2::FrameBand> bandsOf(const Picture& picture) {
    std::vector<format2::FrameBand> bands;
    for (const Frame& frame : picture.frames) {
        const int transparent = frame.transparent >= 0 ? swapOf(picture, frame)(frame.transparent) : -1;
        bands.push_back({frame.left, frame.top, frame.width, frame.height, transparent});
    }
    return bands;
}

// A frame coded apart: one band, the rectangle itself.
format2::FrameBand bandOf(const Frame& frame) { return {0, 0, frame.width, frame.height, frame.transparent}; }

}  // namespace

// Whether every frame is coded as one plane: the frames stacked as whole
// canvases (outside its rectangle a frame's band holds what it is drawn
// over), one model learning over all of them. Only for several frames on
// the picture's palette, and no larger than the largest single image.
bool stacked(const Picture& picture) {
    if (picture.frames.size() < 2) return false;
    for (const Frame& frame : picture.frames) {
        if (!frame.palette.empty()) return false;
    }
    return uint64_t(picture.width) * uint64_t(picture.height) * picture.frames.size() <=
           uint64_t(maxImageSide) * uint64_t(maxImageSide);
}

// The whole canvas as a rectangle.
Frame canvasRect(const Picture& picture) {
    Frame rect;
    rect.width = picture.width;
    rect.height = picture.height;
    return rect;
}

// The bands' reference planes, filled band by band as the plane is coded:
// band k + 1 once band k is done, on both sides alike.
struct StackedReference {
    std::vector<uint16_t> shown, under, stored;
    FrameCanvas canvas;
    size_t bandSize;

    explicit StackedReference(const Picture& picture)
        : shown(size_t(picture.width) * size_t(picture.height) * picture.frames.size(), 256),
          under(shown.size(), 256),
          stored(shown.size(), 256),
          canvas(picture.width, picture.height),
          bandSize(size_t(picture.width) * size_t(picture.height)) {}

    // Frame k is complete: draw it, and cut band k + 1's planes with its
    // move, in the band's colours (TransparentSwap).
    void frameDone(const Picture& picture, size_t k, const Move& next) {
        canvas.draw(picture.frames[k]);
        if (k + 1 < picture.frames.size()) {
            const Frame& frame = picture.frames[k + 1];
            const Frame rect = canvasRect(picture);
            const size_t at = (k + 1) * bandSize;
            canvas.cut(rect, next.dx, next.dy, &shown[at], &under[at]);
            canvas.cutStored(rect, next.back, transparentOf(frame), &stored[at]);
            const TransparentSwap swap = swapOf(picture, frame);
            for (size_t i = at; i < at + bandSize; ++i) {
                shown[i] = uint16_t(swap(shown[i]));
                under[i] = uint16_t(swap(under[i]));
                stored[i] = uint16_t(swap(stored[i]));
            }
        }
    }
};

// The adaptive bits of the frames' fields: the timing, the canvas, the own
// table, the motion, the stored frame, then each timing field's and each
// side's.
struct FrameModels {
    std::array<AdaptiveBit, 5> bits;
    std::array<FieldBits, 8> timing;
    std::array<FieldBits, 4> rectangle;
};

// Frame k's move (k >= 1): the motion, then for k >= 2 the stored frame.
template <class Io>
void codeMove(Io& io, Move& move, size_t k, FrameModels& models) {
    if (!io.bit(models.bits[3], move.dx == 0 && move.dy == 0)) {
        io.number(move.dx, 2 * motionReach + 1, -motionReach);
        io.number(move.dy, 2 * motionReach + 1, -motionReach);
    } else {
        io.take(move.dx, 0);
        io.take(move.dy, 0);
    }
    const int reach = int(std::min<size_t>(k, farthestBack));
    if (reach < 2 || io.bit(models.bits[4], move.back == 1)) {
        io.take(move.back, 1);
    } else {
        io.number(move.back, uint32_t(reach - 1), 2);
    }
}

template <class Io, class P>
void codeFrameFields(Io& io, P& picture, size_t k, Timing& timing, FrameModels& models) {
    auto& frame = picture.frames[k];
    // Against the frame before's timing (a default frame's for the first)
    // and the ones before it; the reader's frames before hold theirs already.
    const Timing before = k > 0 ? timingOf(picture.frames[k - 1]) : timingOf(Frame{});
    std::vector<Timing> earlier;
    std::vector<Rectangle> earlierRectangles;
    for (size_t back = 2; back <= std::min<size_t>(k, farthestBack); ++back) {
        earlier.push_back(timingOf(picture.frames[k - back]));
        earlierRectangles.push_back(rectangleOf(picture.frames[k - back]));
    }
    timing = timingOf(frame);
    if (io.bit(models.bits[0], timing == before)) {
        timing = before;
    } else {
        codeTiming(io, timing, before, earlier, models.timing);
    }
    const bool whole = frame.width == picture.width && frame.height == picture.height;
    if (!io.bit(models.bits[1], whole)) {
        // Each side against the frame before's (the canvas for the first)
        // and the recent ones, a new one within the canvas: left and top
        // below its sides, width and height up to its edge (a side taken
        // from another frame may not fit: the reader checks).
        const Rectangle previous = k > 0 ? rectangleOf(picture.frames[k - 1]) : rectangleOf(canvasRect(picture));
        const auto side = [&](auto& value, int Rectangle::*member, int n, int least, FieldBits& bits) {
            codeField(io, value, previous.*member, recentOf(earlierRectangles, member, previous.*member), uint32_t(n),
                      least, bits);
        };
        side(frame.left, &Rectangle::left, picture.width, 0, models.rectangle[0]);
        side(frame.top, &Rectangle::top, picture.height, 0, models.rectangle[1]);
        side(frame.width, &Rectangle::width, picture.width - frame.left, 1, models.rectangle[2]);
        side(frame.height, &Rectangle::height, picture.height - frame.top, 1, models.rectangle[3]);
    }
}

void encodeFormat21Picture(ArithmeticEncoder& encoder, const Picture& picture,
                           const std::function<void(int)>& afterFrame) {
    writeColourCount(encoder, pictureColourCount(picture));
    encoder.encodeUniform(1, 2);
    format2::PaletteModel paletteModel(FormatVersion::v2_1);
    LayerWriter io{encoder, paletteModel};
    const size_t frameCount = picture.frames.size(), blockCount = picture.metadata.size();
    codeHead(io, picture, frameCount, blockCount);
    io.colours(picture.palette, picture.alpha, 0);
    MetadataBytes bytes;
    std::array<AdaptiveBit, 4> blockModels;
    Metadata before{0, {}, -1};
    size_t beforeLength = 0;
    for (const Metadata& block : picture.metadata) {
        codeMetadata(io, block, before, blockModels);
        const size_t length = block.data.size();
        codeLength(io, length, beforeLength, blockModels);
        bytes.startBlock();
        for (uint8_t byte : block.data) bytes.code(io, byte);
        before.tag = block.tag;
        before.place = block.place;
        beforeLength = length;
    }
    const bool oneModel = stacked(picture);
    encoder.encodeUniform(oneModel ? 1 : 0, 2);

    FrameModels models;
    Timing timing{};
    FrameCanvas canvas(picture.width, picture.height);
    std::vector<Move> moves(picture.frames.size());
    std::vector<uint16_t> shown, under, stored;
    for (size_t k = 0; k < picture.frames.size(); ++k) {
        const Frame& frame = picture.frames[k];
        codeFrameFields(io, picture, k, timing, models);
        if (!oneModel && io.bit(models.bits[2], !frame.palette.empty())) io.colours(frame.palette, {}, 1);
        if (k > 0) {
            const auto [dx, dy] = canvas.motionOf(frame);
            moves[k] = Move{dx, dy, canvas.backOf(frame)};
            codeMove(io, moves[k], k, models);
        }
        if (!oneModel) {
            const BodyPalette body = bodyPaletteOf(picture, frame);
            PixelPlane plane;
            plane.width = frame.width;
            plane.height = frame.height;
            plane.pixels = frame.pixels;
            const SourceImage image{plane, body.bytes, body.colours, body.alpha};
            shown.assign(frame.pixels.size(), 256);
            under.assign(frame.pixels.size(), 256);
            stored.assign(frame.pixels.size(), 256);
            if (k > 0) {
                canvas.cut(frame, moves[k].dx, moves[k].dy, shown.data(), under.data());
                canvas.cutStored(frame, moves[k].back, transparentOf(frame), stored.data());
            }
            const format2::FrameBand band = bandOf(frame);
            const format2::FrameReference reference{shown.data(), under.data(), stored.data(), &band, frame.height};
            encodeFormat2Plane(encoder, paletteModel, FormatVersion::v2_1, image, k == 0 ? nullptr : &reference);
            if (afterFrame) afterFrame(int(k));
        }
        canvas.draw(frame);
    }
    if (oneModel) {
        PixelPlane plane;
        plane.width = picture.width;
        plane.height = int(size_t(picture.height) * picture.frames.size());
        plane.pixels.resize(size_t(plane.width) * size_t(plane.height));
        // Outside its rectangle a band holds what its under plane does
        // (nothing as 0), which the model knows there; the encoder has every
        // band's planes at once.
        StackedReference ahead(picture);
        const size_t bandSize = size_t(picture.width) * size_t(picture.height);
        for (size_t k = 0; k < picture.frames.size(); ++k) {
            const Frame& frame = picture.frames[k];
            if (k > 0) ahead.frameDone(picture, k - 1, moves[k]);
            uint8_t* band = &plane.pixels[k * bandSize];
            const uint16_t* drawnOver = &ahead.under[k * bandSize];
            for (size_t i = 0; i < bandSize; ++i) band[i] = drawnOver[i] < 256 ? uint8_t(drawnOver[i]) : 0;
            const TransparentSwap swap = swapOf(picture, frame);
            for (int y = 0; y < frame.height; ++y) {
                uint8_t* row = band + size_t(frame.top + y) * size_t(picture.width) + size_t(frame.left);
                for (int x = 0; x < frame.width; ++x)
                    row[x] = uint8_t(swap(frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)]));
            }
        }
        const BodyPalette body = bodyPaletteOf(picture, picture.frames.front());
        const SourceImage image{plane, body.bytes, body.colours, body.alpha};
        StackedReference reference(picture);
        const std::vector<format2::FrameBand> bands = bandsOf(picture);
        const format2::FrameReference planes{reference.shown.data(), reference.under.data(), reference.stored.data(),
                                             bands.data(), picture.height};
        encodeFormat2Plane(encoder, paletteModel, FormatVersion::v2_1, image, &planes, [&](int y) {
            if ((y + 1) % picture.height != 0) return;
            const size_t k = size_t(y / picture.height);
            reference.frameDone(picture, k, k + 1 < moves.size() ? moves[k + 1] : Move{});
            if (afterFrame) afterFrame(int(k));
        });
    }
    format2::writeImageCheck(encoder, layerCheck(picture));
}

FileKind pictureKindAhead(ArithmeticDecoder& decoder) {
    readColourCount(decoder);
    if (decoder.decodeUniform(2) == 0) return FileKind::bmp;
    const uint32_t kind = decoder.decodeUniform(3);
    return kind <= uint32_t(FileKind::gif) ? FileKind(kind) : FileKind::bmp;
}

void decodeFormat21Picture(ArithmeticDecoder& decoder, DecodedStream& stream,
                           const std::function<void(int)>& afterFrame) {
    Picture picture;
    picture.width = stream.header.width;
    picture.height = stream.header.height;
    format2::PaletteModel paletteModel(FormatVersion::v2_1);
    LayerReader io{decoder, paletteModel};
    size_t frames = 0, blocks = 0;
    codeHead(io, picture, frames, blocks);
    if (uint32_t(picture.kind) > 2) fail(Problem::damagedQvz);
    io.colours(picture.palette, picture.alpha, 0);
    // No file the readers take holds a larger block (they read at most 256 MiB).
    constexpr size_t largestBlock = size_t(1) << 28;
    MetadataBytes bytes;
    std::array<AdaptiveBit, 4> blockModels;
    Metadata before{0, {}, -1};
    size_t beforeLength = 0;
    for (size_t b = 0; b < blocks; ++b) {
        Metadata block;
        size_t length = 0;
        codeMetadata(io, block, before, blockModels);
        codeLength(io, length, beforeLength, blockModels);
        before.tag = block.tag;
        before.place = block.place;
        beforeLength = length;
        if (length > largestBlock) fail(Problem::damagedQvz);
        // Grown as the bytes arrive: a damaged length ends with the data.
        block.data.reserve(std::min<size_t>(length, 4096));
        bytes.startBlock();
        for (size_t i = 0; i < length; ++i) block.data.push_back(bytes.code(io, 0));
        picture.metadata.push_back(std::move(block));
    }
    const bool oneModel = decoder.decodeUniform(2) != 0;

    FrameModels models;
    Timing timing = timingOf(Frame{});
    FrameCanvas canvas(picture.width, picture.height);
    std::vector<Move> moves(frames);
    std::vector<uint16_t> shown, under, stored;
    uint64_t pixels = 0;
    picture.frames.resize(frames);
    for (size_t k = 0; k < frames; ++k) {
        Frame& frame = picture.frames[k];
        frame.width = picture.width;
        frame.height = picture.height;
        codeFrameFields(io, picture, k, timing, models);
        applyTiming(frame, timing);
        if (frame.left + frame.width > picture.width || frame.top + frame.height > picture.height) {
            fail(Problem::damagedQvz);
        }
        pixels += uint64_t(frame.width) * uint64_t(frame.height);
        if (pixels > maxPicturePixels) fail(Problem::damagedQvz);
        if (!oneModel && io.bit(models.bits[2], false)) {
            std::vector<uint8_t> none;
            io.colours(frame.palette, none, 1);
            if (!none.empty()) fail(Problem::damagedQvz);  // an own table has no alpha
        }
        if (k > 0) codeMove(io, moves[k], k, models);
        if (oneModel) continue;
        const BodyPalette body = bodyPaletteOf(picture, frame);
        const std::span<const uint8_t> bodyBytes(body.bytes.data(), 3 * size_t(body.colours));
        shown.assign(size_t(frame.width) * size_t(frame.height), 256);
        under.assign(shown.size(), 256);
        stored.assign(shown.size(), 256);
        if (k > 0) {
            canvas.cut(frame, moves[k].dx, moves[k].dy, shown.data(), under.data());
            canvas.cutStored(frame, moves[k].back, transparentOf(frame), stored.data());
        }
        const format2::FrameBand band = bandOf(frame);
        const format2::FrameReference reference{shown.data(), under.data(), stored.data(), &band, frame.height};
        frame.pixels = decodeFormat2Plane(decoder, paletteModel, FormatVersion::v2_1, frame.width, frame.height,
                                          bodyBytes, body.alpha, k == 0 ? nullptr : &reference);
        canvas.draw(frame);
        if (afterFrame) afterFrame(int(k));
    }
    if (oneModel) {
        if (!stacked(picture)) fail(Problem::damagedQvz);
        const BodyPalette body = bodyPaletteOf(picture, picture.frames.front());
        const std::span<const uint8_t> bodyBytes(body.bytes.data(), 3 * size_t(body.colours));
        StackedReference reference(picture);
        const std::vector<format2::FrameBand> bands = bandsOf(picture);
        const format2::FrameReference planes{reference.shown.data(), reference.under.data(), reference.stored.data(),
                                             bands.data(), picture.height};
        const size_t bandSize = size_t(picture.width) * size_t(picture.height);
        decodeFormat2Plane(
            decoder, paletteModel, FormatVersion::v2_1, picture.width, int(size_t(picture.height) * frames), bodyBytes,
            body.alpha, &planes, [&](int y, const std::vector<uint8_t>& plane) {
                if ((y + 1) % picture.height != 0) return;
                const size_t k = size_t(y / picture.height);
                Frame& frame = picture.frames[k];
                frame.pixels.resize(size_t(frame.width) * size_t(frame.height));
                const uint8_t* band = &plane[k * bandSize];
                const TransparentSwap swap = swapOf(picture, frame);
                for (int fy = 0; fy < frame.height; ++fy) {
                    const uint8_t* row = band + size_t(frame.top + fy) * size_t(picture.width) + size_t(frame.left);
                    for (int fx = 0; fx < frame.width; ++fx) {
                        frame.pixels[size_t(fy) * size_t(frame.width) + size_t(fx)] = uint8_t(swap(row[fx]));
                    }
                }
                reference.frameDone(picture, k, k + 1 < frames ? moves[k + 1] : Move{});
                if (afterFrame) afterFrame(int(k));
            });
    }
    const Frame& first = picture.frames.front();
    const BodyPalette body = bodyPaletteOf(picture, first);
    stream.palette = body.bytes;
    stream.alpha = body.alpha;
    stream.header.colours = body.colours;
    stream.plane.width = first.width;
    stream.plane.height = first.height;
    stream.plane.pixels = first.pixels;
    if (format2::readImageCheck(decoder) != layerCheck(picture)) fail(Problem::damagedQvz);
    try {
        checkPicture(picture);
    } catch (const Failure&) {
        fail(Problem::damagedQvz);
    }
    stream.picture = std::move(picture);
}

}  // namespace tesmar
