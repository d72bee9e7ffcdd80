// GIF files as pictures, through giflib's record calls (not DGifSlurp, which
// holds every frame twice): every image with its colour table, graphic
// control (transparency, delay, disposal), the NETSCAPE loop count, and the
// other extensions kept byte for byte. Sizes are checked before anything is
// allocated.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/failure.h"
#include "common/pixel_plane.h"
#include "picture/picture_form.h"
#include "picture/picture_io.h"

namespace tesmar {
namespace {

struct GifInput {
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Feeds giflib from memory. position never passes size, so the subtraction cannot wrap; at the end
// it returns fewer bytes than asked, which giflib takes as a read failure.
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

// The table as palette bytes (blue, green, red); none gives none.
std::vector<uint8_t> paletteOf(const ColorMapObject* table) {
    std::vector<uint8_t> palette;
    if (table == nullptr) return palette;
    // ColorCount is the stored table size, a power of two, so padding entries count as colours
    // too.
    for (int k = 0; k < table->ColorCount; ++k) {
        const GifColorType& colour = table->Colors[k];
        palette.insert(palette.end(), {colour.Blue, colour.Green, colour.Red});
    }
    return palette;
}

// The graphic control extension's fields, for the next image.
struct Control {
    int transparent = -1;
    uint16_t delay = 0;  // hundredths of a second
    Disposal disposal = Disposal::unspecified;
    bool waitForInput = false;
    // Tells a control whose fields all hold defaults from none at all, so the writer can put it
    // back.
    bool present = false;
};

// Walks the records of one GIF in file order, collecting into picture_. A graphic control waits in
// control_ until the next image takes it. read() moves the picture out, so a reader serves one
// call.
class GifReader {
public:
    explicit GifReader(std::span<const uint8_t> gif) : input_{gif.data(), gif.size(), 0} {}

    Picture read() {
        int error = 0;
        // giflib keeps the address of input_, so the reader must not be moved while file_ is open.
        file_.reset(DGifOpen(&input_, readInput, &error));
        if (!file_) failGiflib(error);
        GifFileType* file = file_.get();
        if (file->SWidth > maxImageSide || file->SHeight > maxImageSide) fail(Problem::tooLargeGif);
        picture_.kind = FileKind::gif;
        // DGifOpen has read the six signature bytes by now, so these three exist.
        picture_.gif89 = std::memcmp(input_.data + 3, "89a", 3) == 0;
        picture_.width = file->SWidth;
        picture_.height = file->SHeight;
        picture_.palette = paletteOf(file->SColorMap);
        picture_.background = file->SBackGroundColor;
        picture_.colourResolution = std::clamp(int(file->SColorResolution), 1, 8);
        picture_.aspect = file->AspectByte;
        for (;;) {
            // Some writers leave out the trailer; the images read whole are
            // all the file holds then.
            if (!picture_.frames.empty() && input_.position == input_.size) break;
            GifRecordType record;
            check(file, DGifGetRecordType(file, &record));
            if (record == TERMINATE_RECORD_TYPE) break;
            if (record == EXTENSION_RECORD_TYPE) {
                readExtension();
            } else if (record == IMAGE_DESC_RECORD_TYPE) {
                readImage();
            }
        }
        if (picture_.frames.empty()) fail(Problem::invalidGif);
        return std::move(picture_);
    }

private:
    void readExtension() {
        GifFileType* file = file_.get();
        int code = 0;
        GifByteType* block = nullptr;
        check(file, DGifGetExtension(file, &code, &block));
        if (code == GRAPHICS_EXT_FUNC_CODE) {
            // One without data controls nothing.
            if (block != nullptr) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_ERROR) fail(Problem::invalidGif);
                // Replaces whatever was pending: of two controls before one image, the last
                // counts.
                control_ = Control{gcb.TransparentColor, uint16_t(gcb.DelayTime), Disposal(gcb.DisposalMode),
                                   gcb.UserInputFlag, true};
            }
            while (block != nullptr) check(file, DGifGetExtensionNext(file, &block));
            return;
        }
        Metadata kept;
        kept.tag = uint32_t(code);
        // The number of frames read so far: 0 puts the block before the first frame, and the
        // writer emits blocks with place k just before frame k.
        kept.place = int(picture_.frames.size());
        while (block != nullptr) {
            // Each sub-block is kept with its length byte in front, which lets the writer split
            // the data again.
            kept.data.insert(kept.data.end(), block, block + 1 + block[0]);
            check(file, DGifGetExtensionNext(file, &block));
        }
        if (!takeLoop(kept)) picture_.metadata.push_back(std::move(kept));
    }

    // The first NETSCAPE2.0 (or ANIMEXTS1.0) extension of the usual shape
    // becomes the loop count; any other stays a block of its own.
    bool takeLoop(const Metadata& block) {
        // Length byte 11, the name, length byte 3, then the 1 and two count bytes: 1 + 11 + 1 + 3
        // = 16.
        const std::vector<uint8_t>& data = block.data;
        if (block.tag != APPLICATION_EXT_FUNC_CODE || picture_.loop >= 0 || data.size() != 16 || data[0] != 11 ||
            data[12] != 3 || data[13] != 1) {
            return false;
        }
        if (std::memcmp(&data[1], "NETSCAPE2.0", 11) != 0 && std::memcmp(&data[1], "ANIMEXTS1.0", 11) != 0) {
            return false;
        }
        // Low byte first: 44 and 1 give 300.
        picture_.loop = data[14] | data[15] << 8;
        return true;
    }

    void readImage() {
        GifFileType* file = file_.get();
        check(file, DGifGetImageDesc(file));
        const GifImageDesc& image = file->Image;
        if (image.Width < 1 || image.Height < 1) fail(Problem::invalidGif);
        if (image.Left + image.Width > maxImageSide || image.Top + image.Height > maxImageSide) {
            fail(Problem::tooLargeGif);
        }
        // Adds up over all frames and is tested before this frame's pixels are allocated, so many
        // small images cannot pass the limit together.
        pixels_ += uint64_t(image.Width) * uint64_t(image.Height);
        if (pixels_ > maxPicturePixels || picture_.frames.size() == maxFrames) fail(Problem::tooLargeGif);
        // An image reaching past the screen widens the picture: left 90 and width 20 on a screen
        // 100 wide give 110.
        picture_.width = std::max(picture_.width, image.Left + image.Width);
        picture_.height = std::max(picture_.height, image.Top + image.Height);

        Frame frame;
        frame.left = image.Left;
        frame.top = image.Top;
        frame.width = image.Width;
        frame.height = image.Height;
        frame.interlaced = image.Interlace;
        frame.palette = paletteOf(image.ColorMap);
        frame.transparent = control_.transparent;
        frame.delayNumerator = control_.delay;
        frame.disposal = control_.disposal;
        frame.waitForInput = control_.waitForInput;
        frame.control = control_.present;
        // A control covers one image; without this reset the next frame would inherit its delay
        // and transparency.
        control_ = Control{};
        const size_t entries = (frame.palette.empty() ? picture_.palette : frame.palette).size() / 3;
        if (entries == 0) fail(Problem::unsupportedGif);

        frame.pixels.resize(size_t(frame.width) * size_t(frame.height));
        // Rows arrive in stored order but land at their display position, so pixels is top row
        // first even for interlaced frames.
        for (int y : storedRowOrder(frame.height, frame.interlaced)) {
            GifPixelType* line = frame.pixels.data() + size_t(y) * size_t(frame.width);
            check(file, DGifGetLine(file, line, frame.width));
            // The coded data can yield indices beyond a small table: with 4 entries, 4 and above
            // are refused.
            if (std::any_of(line, line + frame.width, [&](uint8_t index) { return index >= entries; })) {
                fail(Problem::invalidGif);
            }
        }
        picture_.frames.push_back(std::move(frame));
    }

    GifInput input_;
    GifHandle file_;
    Picture picture_;
    Control control_;
    uint64_t pixels_ = 0;
};

}  // namespace

// Gives the display row of each stored row; the writer uses the same order. Interlaced, a height
// of 10 gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, each row once.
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

// Input shorter than six bytes skips the version test and is left for DGifOpen to refuse.
Picture readGifPicture(std::span<const uint8_t> gif) {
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

// The frame count is tested after the whole file is read, so damage in a later frame is reported
// before severalImagesGif.
Image readGif(std::span<const uint8_t> gif) {
    Picture picture = readGifPicture(gif);
    if (picture.frames.size() > 1) fail(Problem::severalImagesGif);
    return runStage(Problem::outOfMemory, [&] { return singleImage(std::move(picture)); });
}

}  // namespace tesmar
