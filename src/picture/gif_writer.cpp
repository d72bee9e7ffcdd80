// Pictures as GIF files in memory, through giflib's record calls: the
// screen with its global table, the loop count, each frame with its graphic
// control and local table, the extensions in their places.
#include <gif_lib.h>

#include <memory>
#include <new>
#include <vector>

#include "common/failure.h"
#include "picture/picture_io.h"

namespace tesmar {
namespace {

int appendOutput(GifFileType* gif, const GifByteType* data, int count) {
    try {
        auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
        out->insert(out->end(), data, data + count);
        return count;
    } catch (const std::bad_alloc&) {
        return 0;  // giflib fails the call
    }
}

struct FreeMap {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using MapHandle = std::unique_ptr<ColorMapObject, FreeMap>;

// A GIF table holds a power of two of entries, at least 2: the palette is
// padded with black. An empty palette gives none.
MapHandle mapOf(const std::vector<uint8_t>& palette) {
    const size_t entries = palette.size() / 3;
    if (entries == 0) return nullptr;
    size_t size = 2;
    while (size < entries) size *= 2;
    std::vector<GifColorType> colours(size, GifColorType{0, 0, 0});
    for (size_t k = 0; k < entries; ++k)
        colours[k] = GifColorType{palette[3 * k + 2], palette[3 * k + 1], palette[3 * k]};
    MapHandle map(GifMakeMapObject(int(size), colours.data()));
    if (!map) throw std::bad_alloc();
    return map;
}

class GifWriter {
public:
    explicit GifWriter(const Picture& picture) : picture_(picture) {}

    std::vector<uint8_t> write() {
        int error = 0;
        gif_ = EGifOpen(&out_, appendOutput, &error);
        if (gif_ == nullptr) throw std::bad_alloc();
        const bool written = writeAll();
        const bool closed = EGifCloseFile(gif_, &error) == GIF_OK;
        gif_ = nullptr;
        // A picture that passed its check leaves giflib nothing but memory to fail for.
        if (!written || !closed) throw std::bad_alloc();
        return std::move(out_);
    }

    ~GifWriter() {
        if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
    }

private:
    bool writeAll() {
        EGifSetGifVersion(gif_, picture_.gif89);
        gif_->AspectByte = picture_.aspect;
        const MapHandle global = mapOf(picture_.palette);
        if (EGifPutScreenDesc(gif_, picture_.width, picture_.height, picture_.colourResolution, picture_.background,
                              global.get()) == GIF_ERROR) {
            return false;
        }
        if (picture_.loop >= 0) {
            const uint8_t loop[3] = {1, uint8_t(picture_.loop), uint8_t(picture_.loop >> 8)};
            if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
                EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
                EGifPutExtensionBlock(gif_, 3, loop) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
                return false;
            }
        }
        size_t next = 0;  // the next metadata block
        for (size_t k = 0; k <= picture_.frames.size(); ++k) {
            for (; next < picture_.metadata.size() && size_t(picture_.metadata[next].place) == k; ++next) {
                if (!writeExtension(picture_.metadata[next])) return false;
            }
            if (k < picture_.frames.size() && !writeFrame(picture_.frames[k])) return false;
        }
        return true;
    }

    bool writeExtension(const Metadata& block) {
        if (EGifPutExtensionLeader(gif_, int(block.tag)) == GIF_ERROR) return false;
        for (size_t at = 0; at < block.data.size(); at += 1 + size_t(block.data[at])) {
            if (EGifPutExtensionBlock(gif_, block.data[at], &block.data[at + 1]) == GIF_ERROR) return false;
        }
        return EGifPutExtensionTrailer(gif_) != GIF_ERROR;
    }

    bool writeFrame(const Frame& frame) {
        if (frame.control || frame.transparent >= 0 || frame.delayNumerator != 0 ||
            frame.disposal != Disposal::unspecified || frame.waitForInput) {
            GraphicsControlBlock control;
            control.DisposalMode = int(frame.disposal);
            control.UserInputFlag = frame.waitForInput;
            control.DelayTime = frame.delayNumerator;
            control.TransparentColor = frame.transparent;
            GifByteType bytes[4];
            EGifGCBToExtension(&control, bytes);
            if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, bytes) == GIF_ERROR) return false;
        }
        const MapHandle local = mapOf(frame.palette);
        // giflib forgets (without freeing) its copy of the last frame's local
        // table when a frame has none: it is freed here first.
        if (!local && gif_->Image.ColorMap != nullptr) {
            GifFreeMapObject(gif_->Image.ColorMap);
            gif_->Image.ColorMap = nullptr;
        }
        if (EGifPutImageDesc(gif_, frame.left, frame.top, frame.width, frame.height, frame.interlaced, local.get()) ==
            GIF_ERROR) {
            return false;
        }
        // giflib masks the line in place: a copy.
        std::vector<GifPixelType> line(size_t(frame.width));
        for (int y : storedRowOrder(frame.height, frame.interlaced)) {
            const auto start = frame.pixels.begin() + ptrdiff_t(size_t(y) * size_t(frame.width));
            std::copy(start, start + frame.width, line.begin());
            if (EGifPutLine(gif_, line.data(), frame.width) == GIF_ERROR) return false;
        }
        return true;
    }

    const Picture& picture_;
    GifFileType* gif_ = nullptr;
    std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> writeGifPicture(const Picture& picture) {
    try {
        return GifWriter(picture).write();
    } catch (const std::bad_alloc&) {
        fail(Problem::decoderOutOfMemory);
    }
}

}  // namespace tesmar
