// Pictures as palette PNG files in memory: the palette (4 bits for up to 16
// entries, 8 for more), tRNS when an entry has alpha, the metadata chunks in
// their places and, for an animation, the later frames as fcTL and fdAT
// chunks whose data is the image data libpng writes for each frame alone.
// The libpng calls run in one call frame holding plain data only (libpng's
// errors jump back to it).
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <initializer_list>
#include <list>
#include <new>
#include <string>

#include "common/failure.h"
#include "picture/image_form.h"
#include "picture/libpng_calls.h"
#include "picture/picture_form.h"
#include "picture/picture_io.h"
#include "picture/png_chunks.h"

namespace tesmar {
namespace {

struct PngContent {
    png_uint_32 width, height;
    int bitDepth;  // 4 or 8
    int entries;   // 1..256
    png_color palette[256];
    int alphaEntries;  // 0: no tRNS chunk
    png_byte alpha[256];
    png_bytepp rows;
    const png_unknown_chunk* chunks;  // each with its location
    int chunkCount;
};

bool append(std::vector<uint8_t>& bytes, const png_byte* data, size_t count) noexcept {
    try {
        bytes.insert(bytes.end(), data, data + count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void writeOutput(png_structp png, png_bytep data, size_t count) {
    if (!append(*static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png)), data, count)) png_error(png, "");
}

void flushOutput(png_structp) {}

// Libpng call frame: the whole file.
bool writeFile(png_structp png, png_infop info, std::vector<uint8_t>* out, const PngContent* content) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, writeOutput, flushOutput);
    png_set_IHDR(png, info, content->width, content->height, content->bitDepth, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, content->palette, content->entries);
    if (content->alphaEntries > 0) png_set_tRNS(png, info, content->alpha, content->alphaEntries, nullptr);
    if (content->chunkCount > 0) {
        // Every chunk is written as given, unsafe-to-copy ones too.
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
        png_set_unknown_chunks(png, info, content->chunks, content->chunkCount);
    }
    png_set_compression_level(png, Z_BEST_COMPRESSION);
    png_write_info(png, info);
    png_set_packing(png);  // one index a byte in, two a byte out for 16 colours
    png_write_image(png, content->rows);
    png_write_end(png, info);
    return true;
}

// Holds what a PngContent points to.
class PngFile {
public:
    // frame: its pixels and size; the palette and alpha are the picture's.
    PngFile(const Picture& picture, const Frame& frame) {
        content_.width = png_uint_32(frame.width);
        content_.height = png_uint_32(frame.height);
        content_.entries = int(picture.palette.size() / 3);
        content_.bitDepth = content_.entries <= 16 ? 4 : 8;
        for (int k = 0; k < content_.entries; ++k) {
            const uint8_t* bgr = &picture.palette[size_t(3 * k)];
            content_.palette[k] = png_color{bgr[2], bgr[1], bgr[0]};
        }
        // Entries after the last translucent one are opaque without being listed.
        content_.alphaEntries = 0;
        for (size_t k = 0; k < picture.alpha.size(); ++k) {
            content_.alpha[k] = picture.alpha[k];
            if (picture.alpha[k] != 255) content_.alphaEntries = int(k) + 1;
        }
        // libpng copies each row before packing it: the frame's own bytes
        // stay untouched despite the non-const pointers it takes.
        rows_.resize(size_t(frame.height));
        for (size_t y = 0; y < rows_.size(); ++y) {
            rows_[y] = const_cast<png_bytep>(frame.pixels.data() + y * size_t(frame.width));
        }
        content_.rows = rows_.data();
        content_.chunks = nullptr;
        content_.chunkCount = 0;
    }

    // A chunk to write at location (PNG_HAVE_IHDR, PNG_HAVE_PLTE or
    // PNG_AFTER_IDAT), after the ones added before it there; data is copied.
    void addChunk(uint32_t type, std::vector<uint8_t> data, png_byte location) {
        data_.push_back(std::move(data));
        png_unknown_chunk chunk{};
        for (int i = 0; i < 4; ++i) chunk.name[i] = png_byte(type >> (24 - 8 * i));
        chunk.data = data_.back().data();
        chunk.size = data_.back().size();
        chunk.location = location;
        chunks_.push_back(chunk);
    }

    std::vector<uint8_t> bytes() {
        // Sorted by place, each place in the order given: libpng writes them so.
        std::stable_sort(chunks_.begin(), chunks_.end(), [](const png_unknown_chunk& a, const png_unknown_chunk& b) {
            return a.location < b.location;
        });
        content_.chunks = chunks_.data();
        content_.chunkCount = int(chunks_.size());
        // On a picture checkPicture passed, libpng can only fail for memory.
        LibpngErrors errors;
        PngStructs structs(PngDirection::write, errors);
        std::vector<uint8_t> out;
        if (structs.png == nullptr || !writeFile(structs.png, structs.info, &out, &content_)) throw std::bad_alloc();
        return out;
    }

private:
    PngContent content_;
    std::vector<png_bytep> rows_;
    std::list<std::vector<uint8_t>> data_;  // stays in place as it grows
    std::vector<png_unknown_chunk> chunks_;
};

png_byte locationOf(int place) {
    switch (place) {
    case pngBeforePalette:
        return PNG_HAVE_IHDR;
    case pngBeforeImage:
        return PNG_HAVE_PLTE;
    default:
        return PNG_AFTER_IDAT;
    }
}

std::vector<uint8_t> be32Bytes(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> bytes;
    for (uint32_t value : values) putBe32(bytes, value);
    return bytes;
}

std::vector<uint8_t> frameControl(uint32_t sequence, const Frame& frame) {
    std::vector<uint8_t> data =
        be32Bytes({sequence, uint32_t(frame.width), uint32_t(frame.height), uint32_t(frame.left), uint32_t(frame.top)});
    data.insert(data.end(), {uint8_t(frame.delayNumerator >> 8), uint8_t(frame.delayNumerator),
                             uint8_t(frame.delayDenominator >> 8), uint8_t(frame.delayDenominator),
                             uint8_t(std::max(int(frame.disposal), 1) - 1), uint8_t(frame.blend)});
    return data;
}

// The image data libpng writes for frame alone, as fdAT data.
std::vector<uint8_t> frameData(const Picture& picture, const Frame& frame, uint32_t sequence) {
    const std::vector<uint8_t> file = PngFile(picture, frame).bytes();
    std::vector<uint8_t> data = be32Bytes({sequence});
    for (const PngChunk& chunk : pngChunks(file)) {
        if (chunk.type == chunkType("IDAT")) data.insert(data.end(), chunk.data.begin(), chunk.data.end());
    }
    return data;
}

}  // namespace

std::vector<uint8_t> writePngPicture(const Picture& picture) {
    try {
        PngFile file(picture, picture.frames.front());
        for (const Metadata& block : picture.metadata) {
            if (block.place != pngAfterImage) file.addChunk(block.tag, block.data, locationOf(block.place));
        }
        if (picture.loop >= 0) {
            uint32_t sequence = 0;
            file.addChunk(chunkType("acTL"),
                          be32Bytes({uint32_t(picture.frames.size() - (picture.firstFrameHidden ? 1 : 0)),
                                     uint32_t(picture.loop)}),
                          PNG_HAVE_PLTE);
            if (!picture.firstFrameHidden) {
                file.addChunk(chunkType("fcTL"), frameControl(sequence++, picture.frames.front()), PNG_HAVE_PLTE);
            }
            for (size_t k = 1; k < picture.frames.size(); ++k) {
                const Frame& frame = picture.frames[k];
                file.addChunk(chunkType("fcTL"), frameControl(sequence++, frame), PNG_AFTER_IDAT);
                file.addChunk(chunkType("fdAT"), frameData(picture, frame, sequence++), PNG_AFTER_IDAT);
            }
        }
        for (const Metadata& block : picture.metadata) {
            if (block.place == pngAfterImage) file.addChunk(block.tag, block.data, PNG_AFTER_IDAT);
        }
        return file.bytes();
    } catch (const std::bad_alloc&) {
        fail(Problem::decoderOutOfMemory);
    }
}

std::vector<uint8_t> writePng(const Image& image) {
    checkImage(image);
    Image copy = runStage(Problem::decoderOutOfMemory, [&] { return image; });
    return writePngPicture(pictureOf(std::move(copy), FileKind::png));
}

}  // namespace tesmar
