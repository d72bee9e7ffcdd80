// The first image of a GIF file as a palette image, through giflib's record
// calls (not DGifSlurp, which would decode every frame): sizes are checked
// before anything is allocated, and a second image ends the reading.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/failure.h"
#include "common/pixel_plane.h"
#include "picture/palette_image.h"
#include "picture/picture_io.h"

namespace tesmar {
namespace {

struct GifInput {
    const uint8_t* data;
    size_t size;
    size_t position;
};

int readInput(GifFileType* file, GifByteType* out, int count) {
    auto* input = static_cast<GifInput*>(file->UserData);
    const size_t n = std::min(size_t(count), input->size - input->position);
    std::memcpy(out, input->data + input->position, n);
    input->position += n;
    return int(n);
}

struct CloseGif {
    void operator()(GifFileType* file) const { DGifCloseFile(file, nullptr); }
};
using GifHandle = std::unique_ptr<GifFileType, CloseGif>;

[[noreturn]] void failGiflib(int error) {
    fail(error == D_GIF_ERR_NOT_ENOUGH_MEM ? Problem::outOfMemory : Problem::invalidGif);
}

void check(GifFileType* file, int result) {
    if (result == GIF_ERROR) failGiflib(file->Error);
}

// Lines of an interlaced image in the order they are stored: every eighth
// from 0, every eighth from 4, every fourth from 2, every second from 1.
std::vector<int> storedRowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    constexpr int start[4] = {0, 4, 2, 1};
    constexpr int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
    }
    return rows;
}

// Reads the rest of an extension's data blocks, from block (null: none left).
void skipBlocks(GifFileType* file, GifByteType* block) {
    while (block != nullptr) check(file, DGifGetExtensionNext(file, &block));
}

class GifReader {
public:
    explicit GifReader(std::span<const uint8_t> gif) : input_{gif.data(), gif.size(), 0} {}

    Image read() {
        int error = 0;
        file_.reset(DGifOpen(&input_, readInput, &error));
        if (!file_) failGiflib(error);
        GifFileType* file = file_.get();
        if (file->SWidth > maxImageSide || file->SHeight > maxImageSide) fail(Problem::tooLargeGif);
        for (;;) {
            // Some writers leave out the trailer; an image read whole is all
            // the file holds then.
            if (imageRead_ && input_.position == input_.size) break;
            GifRecordType record;
            check(file, DGifGetRecordType(file, &record));
            if (record == TERMINATE_RECORD_TYPE) break;
            if (record == EXTENSION_RECORD_TYPE) {
                readExtension();
            } else if (record == IMAGE_DESC_RECORD_TYPE) {
                if (imageRead_) fail(Problem::severalImagesGif);
                readImage();
                imageRead_ = true;
            }
        }
        if (!imageRead_) fail(Problem::invalidGif);
        return paletteImage(canvasWidth_, canvasHeight_, entries_, std::move(canvas_));
    }

private:
    void readExtension() {
        GifFileType* file = file_.get();
        int code = 0;
        GifByteType* block = nullptr;
        check(file, DGifGetExtension(file, &code, &block));
        // The graphic control extension before the first image decides its
        // transparent index; the ones after it belong to later images.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && !imageRead_) {
            GraphicsControlBlock control;
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_ERROR) fail(Problem::invalidGif);
            transparentIndex_ = control.TransparentColor;
        }
        skipBlocks(file, block);
    }

    void readImage() {
        GifFileType* file = file_.get();
        check(file, DGifGetImageDesc(file));
        const GifImageDesc& image = file->Image;
        if (image.Width < 1 || image.Height < 1) fail(Problem::invalidGif);
        canvasWidth_ = std::max(file->SWidth, image.Left + image.Width);
        canvasHeight_ = std::max(file->SHeight, image.Top + image.Height);
        if (canvasWidth_ > maxImageSide || canvasHeight_ > maxImageSide) fail(Problem::tooLargeGif);
        const ColorMapObject* table = image.ColorMap != nullptr ? image.ColorMap : file->SColorMap;
        if (table == nullptr) fail(Problem::unsupportedGif);
        for (int k = 0; k < table->ColorCount; ++k) {
            const GifColorType& colour = table->Colors[k];
            entries_.push_back(Rgba{colour.Red, colour.Green, colour.Blue, 255});
        }
        // An index outside the table marks no pixel.
        const bool transparent = transparentIndex_ >= 0 && transparentIndex_ < table->ColorCount;
        if (transparent) entries_[size_t(transparentIndex_)].alpha = 0;

        canvas_.assign(size_t(canvasWidth_) * size_t(canvasHeight_), 0);
        for (int y : storedRowOrder(image.Height, image.Interlace)) {
            GifPixelType* line = canvas_.data() + size_t(image.Top + y) * size_t(canvasWidth_) + size_t(image.Left);
            check(file, DGifGetLine(file, line, image.Width));
            if (std::any_of(line, line + image.Width, [&](uint8_t index) { return index >= table->ColorCount; })) {
                fail(Problem::invalidGif);
            }
        }
        const bool covered =
            image.Left == 0 && image.Top == 0 && image.Width == canvasWidth_ && image.Height == canvasHeight_;
        if (!covered) fillUncovered(image, transparent ? transparentIndex_ : uncoveredEntry(image));
    }

    // A palette entry for the canvas the image leaves uncovered, with alpha
    // 0: one added after the table, in the global background colour, or else
    // an entry no pixel uses.
    int uncoveredEntry(const GifImageDesc& image) {
        if (entries_.size() < 256) {
            Rgba background{0, 0, 0, 0};
            const ColorMapObject* global = file_->SColorMap;
            if (global != nullptr && file_->SBackGroundColor < global->ColorCount) {
                const GifColorType& colour = global->Colors[file_->SBackGroundColor];
                background = Rgba{colour.Red, colour.Green, colour.Blue, 0};
            }
            entries_.push_back(background);
            return int(entries_.size()) - 1;
        }
        std::vector<bool> used(256, false);
        for (int y = image.Top; y < image.Top + image.Height; ++y) {
            const uint8_t* line = canvas_.data() + size_t(y) * size_t(canvasWidth_) + size_t(image.Left);
            for (int x = 0; x < image.Width; ++x) used[line[x]] = true;
        }
        const auto unused = std::find(used.begin(), used.end(), false);
        if (unused == used.end()) fail(Problem::unsupportedGif);
        const int index = int(unused - used.begin());
        entries_[size_t(index)].alpha = 0;
        return index;
    }

    void fillUncovered(const GifImageDesc& image, int index) {
        for (int y = 0; y < canvasHeight_; ++y) {
            uint8_t* row = canvas_.data() + size_t(y) * size_t(canvasWidth_);
            const bool imageRow = y >= image.Top && y < image.Top + image.Height;
            for (int x = 0; x < canvasWidth_; ++x) {
                if (!imageRow || x < image.Left || x >= image.Left + image.Width) row[x] = uint8_t(index);
            }
        }
    }

    GifInput input_;
    GifHandle file_;
    bool imageRead_ = false;
    int transparentIndex_ = NO_TRANSPARENT_COLOR;
    int canvasWidth_ = 0;
    int canvasHeight_ = 0;
    std::vector<Rgba> entries_;
    std::vector<uint8_t> canvas_;
};

}  // namespace

Image readGif(std::span<const uint8_t> gif) {
    // giflib looks at "GIF" only.
    if (gif.size() >= 6 && std::memcmp(gif.data(), "GIF", 3) == 0 && std::memcmp(gif.data() + 3, "87a", 3) != 0 &&
        std::memcmp(gif.data() + 3, "89a", 3) != 0) {
        fail(Problem::unsupportedGif);
    }
    try {
        return GifReader(gif).read();
    } catch (const std::bad_alloc&) {
        fail(Problem::outOfMemory);
    }
}

}  // namespace tesmar
