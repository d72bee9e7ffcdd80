// libpng's read path on a file in memory. Every libpng call runs in one of
// two call frames (header, rows) that hold plain data only: libpng's errors
// jump back to their setjmp. Ancillary chunks other than tRNS are passed over
// without being interpreted (only their CRC is checked), so text, colour
// profiles and gamma cost nothing and cannot fail; a CRC error in any chunk
// and every "benign" error libpng would only warn about (a misplaced or
// oversized tRNS, stray image data, a bad Adler-32) fail the file, since
// reading on could change what it shows.
#include "picture/png_decoding.h"

#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <string>

#include "common/failure.h"
#include "common/pixel_plane.h"
#include "picture/libpng_calls.h"

namespace tesmar {
namespace {

// deflate codes at most 258 bytes in 2 bits, so a file of n bytes holds at
// most 1032 n bytes of rows: an image claiming more than that is a bomb or
// truncated, refused before its rows are allocated.
constexpr uint64_t maxDeflateRatio = 1032;

// Every chunk but IHDR, PLTE, tRNS (read into fixed buffers) and the image
// data (streamed) is passed over, none is held in memory, so libpng's limit
// on chunk lengths (8 MB by default) would only refuse files with large
// metadata.
constexpr png_alloc_size_t maxChunkBytes = PNG_UINT_31_MAX;

struct PngInput {
    const uint8_t* data;
    size_t size;
    size_t position;
};

void readInput(png_structp png, png_bytep out, size_t count) {
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    if (count > input->size - input->position) png_error(png, "truncated");
    std::memcpy(out, input->data + input->position, count);
    input->position += count;
}

// The header fields, as libpng reports them.
struct PngHeader {
    png_uint_32 width, height;
    int bitDepth, colourType, channels;
    size_t storedRowBytes;  // packed, as the file's rows hold them
    size_t rowBytes;        // after unpacking
    int paletteEntries;
    png_color palette[256];
    int transparentEntries;
    png_byte paletteAlpha[256];
    bool hasTransparentColour;
    png_color_16 transparentColour;
};

// Libpng call frame: everything up to the first image data.
bool readHeader(png_structp png, png_infop info, PngInput* input, PngHeader* header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, input, readInput);
    png_set_user_limits(png, maxImageSide, maxImageSide);
    png_set_chunk_malloc_max(png, maxChunkBytes);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_benign_errors(png, 0);
    // -1: every ancillary chunk libpng knows except tRNS, and every unknown one.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);

    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->bitDepth = png_get_bit_depth(png, info);
    header->colourType = png_get_color_type(png, info);
    header->channels = png_get_channels(png, info);
    header->storedRowBytes = png_get_rowbytes(png, info);
    png_colorp palette = nullptr;
    header->paletteEntries = 0;
    if (png_get_PLTE(png, info, &palette, &header->paletteEntries) != 0) {
        std::memcpy(header->palette, palette, sizeof(png_color) * size_t(header->paletteEntries));
    }
    png_bytep alpha = nullptr;
    png_color_16p colour = nullptr;
    header->transparentEntries = 0;
    header->hasTransparentColour = false;
    if (png_get_tRNS(png, info, &alpha, &header->transparentEntries, &colour) != 0) {
        if (header->colourType == PNG_COLOR_TYPE_PALETTE) {
            std::memcpy(header->paletteAlpha, alpha, size_t(header->transparentEntries));
        } else {
            header->hasTransparentColour = true;
            header->transparentColour = *colour;
        }
    }
    png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header->rowBytes = png_get_rowbytes(png, info);
    return true;
}

// Libpng call frame: the image data and the chunks after it.
bool readRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Whether the file's first chunk is an intact IHDR with a side above maxImageSide:
// libpng's own limit check cannot be told apart from other damage.
bool claimsTooLarge(std::span<const uint8_t> png) {
    constexpr size_t ihdrEnd = 8 + 8 + 13 + 4;
    if (png.size() < ihdrEnd || be32(png.data() + 8) != 13 || std::memcmp(png.data() + 12, "IHDR", 4) != 0) {
        return false;
    }
    const uint32_t crc = uint32_t(crc32(0, png.data() + 12, 4 + 13));
    if (crc != be32(png.data() + 29)) return false;
    return be32(png.data() + 16) > uint32_t(maxImageSide) || be32(png.data() + 20) > uint32_t(maxImageSide);
}

[[noreturn]] void failLibpng(const LibpngErrors& errors) {
    fail(errors.outOfMemory ? Problem::outOfMemory : Problem::invalidPng);
}

}  // namespace

DecodedPng decodePng(std::span<const uint8_t> png) {
    if (claimsTooLarge(png)) fail(Problem::tooLargePng);
    LibpngErrors errors;
    PngStructs structs(PngDirection::read, errors);
    if (structs.png == nullptr) fail(Problem::outOfMemory);
    PngInput input{png.data(), png.size(), 0};
    PngHeader header;
    if (!readHeader(structs.png, structs.info, &input, &header)) failLibpng(errors);
    if (uint64_t(header.storedRowBytes) * header.height > maxDeflateRatio * png.size()) fail(Problem::invalidPng);

    DecodedPng decoded;
    decoded.width = int(header.width);
    decoded.height = int(header.height);
    decoded.bitDepth = header.bitDepth;
    decoded.colourType = header.colourType;
    decoded.channels = header.channels;
    decoded.rowBytes = header.rowBytes;
    for (int k = 0; k < header.paletteEntries; ++k) {
        const png_color& entry = header.palette[k];
        const uint8_t alpha = k < header.transparentEntries ? header.paletteAlpha[k] : 255;
        decoded.palette.push_back(Rgba{entry.red, entry.green, entry.blue, alpha});
    }
    if (header.hasTransparentColour) {
        const png_color_16& colour = header.transparentColour;
        decoded.transparent = TransparentSample{colour.gray, colour.red, colour.green, colour.blue};
    }
    std::vector<png_bytep> rowStarts;
    try {
        decoded.rows.resize(decoded.rowBytes * header.height);
        rowStarts.resize(header.height);
    } catch (const std::bad_alloc&) {
        fail(Problem::outOfMemory);
    }
    for (png_uint_32 y = 0; y < header.height; ++y) rowStarts[y] = decoded.rows.data() + y * decoded.rowBytes;
    if (!readRows(structs.png, structs.info, rowStarts.data())) failLibpng(errors);
    return decoded;
}

}  // namespace tesmar
