// What a viewer shows of a GIF file, worked out with giflib's DGifSlurp
// (independently of tesmar's reader): each frame composited on the canvas
// as RGBA, and each frame as stored (rectangle, transparent index, table,
// delay, disposal), with the loop count.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tesmar::testing {

// Left, top, width and height are as the file gives them, before any clipping to the canvas;
// pixels holds width x height table indices, not colours. transparent is NO_TRANSPARENT_COLOR when
// the frame has no transparent index.
struct StoredGifFrame {
    int left, top, width, height, transparent, delay, disposal;
    std::vector<uint8_t> table;  // RGB
    std::vector<uint8_t> pixels;

    bool operator==(const StoredGifFrame&) const = default;
};

// A file giflib can't read leaves these defaults: 0 x 0, loop -1, no frames. Two unreadable files
// therefore compare equal, so a caller comparing two results should also check that there are
// frames.
struct ViewedGif {
    int width = 0, height = 0, loop = -1;
    std::vector<StoredGifFrame> frames;
    std::vector<std::vector<uint32_t>> shown;  // per frame, width x height RGBA (0: transparent)

    bool operator==(const ViewedGif&) const = default;
};

// giflib's input callback. UserData points at viewGif's span, which shrinks from the front as
// bytes are handed out. With 10 bytes left and 255 asked for it returns 10, then 0 on the next
// call; the short count is how giflib learns that the data has ended.
inline int readSpan(GifFileType* gif, GifByteType* out, int count) {
    auto* span = static_cast<std::pair<const uint8_t*, size_t>*>(gif->UserData);
    const int n = int(std::min(size_t(count), span->second));
    std::memcpy(out, span->first, size_t(n));
    span->first += n;
    span->second -= size_t(n);
    return n;
}

// The canvas is the logical screen; the background disposal clears to
// transparent, as browsers do.
inline ViewedGif viewGif(const std::vector<uint8_t>& file) {
    std::pair<const uint8_t*, size_t> span{file.data(), file.size()};
    int error = 0;
    GifFileType* gif = DGifOpen(&span, readSpan, &error);
    ViewedGif viewed;
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
        // A failed DGifSlurp still leaves an open handle to free; a failed DGifOpen leaves none.
        if (gif != nullptr) DGifCloseFile(gif, &error);
        return viewed;
    }
    viewed.width = gif->SWidth;
    viewed.height = gif->SHeight;
    // Zero is free to mean transparent because each drawn pixel has 255 in its low byte: opaque
    // black is 0x000000FF.
    std::vector<uint32_t> canvas(size_t(viewed.width * viewed.height), 0);
    for (int k = 0; k < gif->ImageCount; ++k) {
        const SavedImage& image = gif->SavedImages[k];
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            // The application name and its data are consecutive extension blocks, hence the look
            // at e + 1. The count is little-endian after a leading byte: 1, 44, 1 gives 44 | 1 <<
            // 8 = 300.
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && e + 1 < image.ExtensionBlockCount) {
                const ExtensionBlock& data = image.ExtensionBlocks[e + 1];
                if (data.ByteCount == 3) viewed.loop = data.Bytes[1] | data.Bytes[2] << 8;
            }
        }
        GraphicsControlBlock control{0, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(gif, k, &control);
        const GifImageDesc& desc = image.ImageDesc;
        const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        StoredGifFrame stored{desc.Left,
                              desc.Top,
                              desc.Width,
                              desc.Height,
                              control.TransparentColor,
                              control.DelayTime,
                              control.DisposalMode,
                              {},
                              {}};
        for (int c = 0; c < map->ColorCount; ++c) {
            stored.table.insert(stored.table.end(), {map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue});
        }
        stored.pixels.assign(image.RasterBits, image.RasterBits + desc.Width * desc.Height);
        // Taken before drawing, since DISPOSE_PREVIOUS needs the pixels this frame is about to
        // cover.
        const std::vector<uint32_t> before = canvas;
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                const int index = stored.pixels[size_t(y * desc.Width + x)];
                const int cx = desc.Left + x, cy = desc.Top + y;
                // A transparent pixel keeps what earlier frames left there. Without the check on
                // cx, a pixel beyond the right edge would land at the start of the next canvas
                // row.
                if (index == control.TransparentColor || cx >= viewed.width || cy >= viewed.height) continue;
                const GifColorType& colour = map->Colors[index];
                canvas[size_t(cy * viewed.width + cx)] =
                    uint32_t(colour.Red) << 24 | uint32_t(colour.Green) << 16 | uint32_t(colour.Blue) << 8 | 255;
            }
        }
        // Recorded before the disposal, which changes only what the next frame is drawn on.
        viewed.shown.push_back(canvas);
        if (control.DisposalMode == DISPOSE_BACKGROUND || control.DisposalMode == DISPOSE_PREVIOUS) {
            // The whole rectangle is disposed of, transparent pixels included, clipped to the
            // canvas. A 12 x 9 frame at (1, 2) on a 14 x 12 screen touches columns 1 to 12 and
            // rows 2 to 10.
            for (int y = desc.Top; y < std::min(desc.Top + desc.Height, viewed.height); ++y) {
                for (int x = desc.Left; x < std::min(desc.Left + desc.Width, viewed.width); ++x) {
                    const size_t at = size_t(y * viewed.width + x);
                    canvas[at] = control.DisposalMode == DISPOSE_BACKGROUND ? 0 : before[at];
                }
            }
        }
        viewed.frames.push_back(std::move(stored));
    }
    // image, desc and map point into gif's memory, so closing has to wait until everything is
    // copied into viewed.
    DGifCloseFile(gif, &error);
    return viewed;
}

}  // namespace tesmar::testing
