// Palette images as palette PNG files in memory. The libpng calls run in one
// call frame holding plain data only (libpng's errors jump back to it).
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <new>
#include <string>

#include "common/failure.h"
#include "picture/image_form.h"
#include "picture/libpng_calls.h"
#include "picture/picture_io.h"

namespace tesmar {
namespace {

struct PngContent {
    png_uint_32 width, height;
    int colours;  // 16 or 256
    png_color palette[256];
    int alphaEntries;  // 0: no tRNS chunk
    png_byte alpha[256];
    png_bytepp rows;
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
    png_set_IHDR(png, info, content->width, content->height, content->colours == 16 ? 4 : 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, content->palette, content->colours);
    if (content->alphaEntries > 0) png_set_tRNS(png, info, content->alpha, content->alphaEntries, nullptr);
    png_set_compression_level(png, Z_BEST_COMPRESSION);
    png_write_info(png, info);
    png_set_packing(png);  // one index a byte in, two a byte out for 16 colours
    png_write_image(png, content->rows);
    png_write_end(png, info);
    return true;
}

}  // namespace

std::vector<uint8_t> writePng(const Image& image) {
    checkImage(image);
    try {
        PngContent content;
        content.width = png_uint_32(image.width);
        content.height = png_uint_32(image.height);
        content.colours = image.colours;
        for (int k = 0; k < image.colours; ++k) {
            content.palette[k] = png_color{image.palette[size_t(3 * k + 2)], image.palette[size_t(3 * k + 1)],
                                           image.palette[size_t(3 * k)]};
        }
        // Entries after the last translucent one are opaque without being listed.
        content.alphaEntries = 0;
        for (size_t k = 0; k < image.alpha.size(); ++k) {
            content.alpha[k] = image.alpha[k];
            if (image.alpha[k] != 255) content.alphaEntries = int(k) + 1;
        }
        // libpng copies each row before packing it: the image's own bytes stay
        // untouched despite the non-const pointers it takes.
        std::vector<png_bytep> rows(size_t(image.height));
        for (size_t y = 0; y < rows.size(); ++y) {
            rows[y] = const_cast<png_bytep>(image.pixels.data() + y * size_t(image.width));
        }
        content.rows = rows.data();
        // On an image checkImage passed, libpng can only fail for memory.
        LibpngErrors errors;
        PngStructs structs(PngDirection::write, errors);
        std::vector<uint8_t> bytes;
        if (structs.png == nullptr || !writeFile(structs.png, structs.info, &bytes, &content)) {
            fail(Problem::decoderOutOfMemory);
        }
        return bytes;
    } catch (const std::bad_alloc&) {
        fail(Problem::decoderOutOfMemory);
    }
}

}  // namespace tesmar
