// Test pictures written with libpng and giflib directly (not with tesmar's
// writer): PNG files of any colour type, depth and interlacing, GIF files of
// any screen and frame layout, byte-level edits of PNG chunks, tiny files
// that claim huge images, the generated sets of every kind that the reader
// tests and the binary's round trips share, and the outcome of a reader as
// text.
#pragma once

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tesmar/tesmar.h"

namespace tesmar::testing {

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<uint8_t, 3>;

// The exit code and message of the Failure read throws on file ("9 invalid
// PNG file.\n"), or "read".
inline std::string failureOf(Image (*read)(std::span<const uint8_t>), const Bytes& file) {
    try {
        read(file);
    } catch (const Failure& failure) {
        return std::to_string(failure.exitCode) + " " + failure.message;
    }
    return "read";
}

struct PngSpec {
    int width = 1;
    int height = 1;
    int colourType = PNG_COLOR_TYPE_PALETTE;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<Rgb> palette;                 // PLTE
    std::vector<uint8_t> paletteAlpha;        // tRNS of a palette file
    std::optional<png_color_16> transparent;  // tRNS of a grey or RGB file
    std::vector<uint16_t> samples;            // width x height x channels, top row first
};

inline int channelsOf(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

[[noreturn]] inline void fixtureFailed(png_structp, png_const_charp message) {
    std::fprintf(stderr, "test PNG writer: %s\n", message);
    std::abort();
}

inline void appendTo(png_structp png, png_bytep data, size_t count) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

inline Bytes makePng(const PngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fixtureFailed, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendTo, nullptr);
    png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), spec.bitDepth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const Rgb& entry : spec.palette) palette.push_back(png_color{entry[0], entry[1], entry[2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!spec.paletteAlpha.empty()) {
        png_set_tRNS(png, info, spec.paletteAlpha.data(), int(spec.paletteAlpha.size()), nullptr);
    }
    if (spec.transparent) {
        png_color_16 colour = *spec.transparent;
        png_set_tRNS(png, info, nullptr, 1, &colour);
    }
    png_set_check_for_invalid_index(png, 0);  // the tests write bad indices on purpose
    png_write_info(png, info);
    png_set_packing(png);
    if (spec.interlaced) png_set_interlace_handling(png);
    const size_t samplesPerRow = size_t(spec.width * channelsOf(spec.colourType));
    const size_t bytesPerSample = spec.bitDepth == 16 ? 2 : 1;
    std::vector<Bytes> rows(size_t(spec.height), Bytes(samplesPerRow * bytesPerSample));
    std::vector<png_bytep> rowStarts;
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t i = 0; i < samplesPerRow; ++i) {
            const uint16_t sample = spec.samples[y * samplesPerRow + i];
            if (bytesPerSample == 2) {
                rows[y][2 * i] = uint8_t(sample >> 8);
                rows[y][2 * i + 1] = uint8_t(sample);
            } else {
                rows[y][i] = uint8_t(sample);
            }
        }
        rowStarts.push_back(rows[y].data());
    }
    png_write_image(png, rowStarts.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline uint32_t be32At(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// A whole chunk: length, type, data and CRC (correct, or XORed with crcFlip).
inline Bytes pngChunk(const std::string& type, const Bytes& data, uint32_t crcFlip = 0) {
    Bytes chunk(12 + data.size());
    const auto putBe32 = [&](size_t at, uint32_t value) {
        for (size_t i = 0; i < 4; ++i) chunk[at + i] = uint8_t(value >> (24 - 8 * i));
    };
    putBe32(0, uint32_t(data.size()));
    std::memcpy(chunk.data() + 4, type.data(), 4);
    if (!data.empty()) std::memcpy(chunk.data() + 8, data.data(), data.size());
    putBe32(8 + data.size(), uint32_t(crc32(0, chunk.data() + 4, uInt(4 + data.size()))) ^ crcFlip);
    return chunk;
}

// Offset of the first chunk of the given type (the file's size if none).
inline size_t chunkOffset(const Bytes& png, const std::string& type) {
    size_t at = 8;
    while (at + 8 <= png.size() && std::memcmp(png.data() + at + 4, type.data(), 4) != 0) {
        at += 12 + be32At(png, at);
    }
    return std::min(at, png.size());
}

// png with chunk inserted before the first chunk of type before.
inline Bytes withChunk(Bytes png, const std::string& before, const Bytes& chunk) {
    png.insert(png.begin() + long(chunkOffset(png, before)), chunk.begin(), chunk.end());
    return png;
}

// png with its IHDR replaced: the rest of the file stays, so a tiny file can
// claim a huge image.
inline Bytes withHeader(Bytes png, uint32_t width, uint32_t height, int colourType, int bitDepth) {
    const Bytes ihdr = {uint8_t(width >> 24),
                        uint8_t(width >> 16),
                        uint8_t(width >> 8),
                        uint8_t(width),
                        uint8_t(height >> 24),
                        uint8_t(height >> 16),
                        uint8_t(height >> 8),
                        uint8_t(height),
                        uint8_t(bitDepth),
                        uint8_t(colourType),
                        0,
                        0,
                        0};
    const Bytes chunk = pngChunk("IHDR", ihdr);
    std::copy(chunk.begin(), chunk.end(), png.begin() + 8);
    return png;
}

inline Bytes withoutChunk(Bytes png, const std::string& type) {
    const size_t at = chunkOffset(png, type);
    png.erase(png.begin() + long(at), png.begin() + long(at + 12 + be32At(png, at)));
    return png;
}

// The data of every IDAT chunk of png, joined.
inline Bytes imageData(const Bytes& png) {
    Bytes data;
    for (size_t at = 8; at + 12 <= png.size(); at += 12 + be32At(png, at)) {
        if (std::memcmp(png.data() + at + 4, "IDAT", 4) == 0) {
            data.insert(data.end(), png.begin() + long(at + 8), png.begin() + long(at + 8 + be32At(png, at)));
        }
    }
    return data;
}

inline Bytes be32Bytes(std::initializer_list<uint32_t> values) {
    Bytes bytes;
    for (uint32_t value : values) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (24 - 8 * i)));
    }
    return bytes;
}

// A later frame of an animated PNG: its own file's rows (the spec shares the
// first frame's type, depth, palette and transparency) and its control.
struct ApngFrame {
    PngSpec spec;
    uint32_t left = 0, top = 0;
    uint16_t delayNumerator = 1, delayDenominator = 10;
    uint8_t dispose = 0, blend = 0;
};

inline Bytes frameControlChunk(uint32_t sequence, uint32_t width, uint32_t height, const ApngFrame& frame) {
    Bytes data = be32Bytes({sequence, width, height, frame.left, frame.top});
    data.insert(data.end(),
                {uint8_t(frame.delayNumerator >> 8), uint8_t(frame.delayNumerator),
                 uint8_t(frame.delayDenominator >> 8), uint8_t(frame.delayDenominator), frame.dispose, frame.blend});
    return pngChunk("fcTL", data);
}

// An animated PNG: first's file with acTL and (unless hidden) its fcTL before
// the image data, then an fcTL and one fdAT chunk for each later frame.
// firstControl gives the first frame's timing (its rectangle is the image's).
inline Bytes makeApng(const PngSpec& first, const std::vector<ApngFrame>& later, uint32_t plays, bool hidden = false,
                      ApngFrame firstControl = {}) {
    Bytes png = makePng(first);
    const uint32_t frames = uint32_t(later.size()) + (hidden ? 0 : 1);
    Bytes before = pngChunk("acTL", be32Bytes({frames, plays}));
    uint32_t sequence = 0;
    if (!hidden) {
        const Bytes control =
            frameControlChunk(sequence++, uint32_t(first.width), uint32_t(first.height), firstControl);
        before.insert(before.end(), control.begin(), control.end());
    }
    png = withChunk(png, "IDAT", before);
    Bytes after;
    for (const ApngFrame& frame : later) {
        const Bytes control =
            frameControlChunk(sequence++, uint32_t(frame.spec.width), uint32_t(frame.spec.height), frame);
        after.insert(after.end(), control.begin(), control.end());
        // The sequence number, then the rows (sized first: GCC 12 sees a
        // false overflow in an insert after the number).
        const Bytes rows = imageData(makePng(frame.spec));
        Bytes data(4 + rows.size());
        for (int i = 0; i < 4; ++i) data[size_t(i)] = uint8_t(sequence >> (24 - 8 * i));
        ++sequence;
        std::copy(rows.begin(), rows.end(), data.begin() + 4);
        const Bytes chunk = pngChunk("fdAT", data);
        after.insert(after.end(), chunk.begin(), chunk.end());
    }
    return withChunk(png, "IEND", after);
}

struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    bool interlaced = false;
    std::vector<Rgb> localTable;  // empty: none; else 2, 4, ..., 256 entries
    int transparent = -1;         // graphic control extension's index, -1: none
    std::vector<uint8_t> pixels;  // width x height, top row first
    int delay = 0;                // hundredths of a second, in the graphic control extension
    int disposal = 0;
};

// An extension written as given: its label and data sub-blocks.
struct GifExtension {
    size_t beforeFrame = 0;
    int label = 0xFE;
    std::vector<Bytes> blocks;
};

struct GifSpec {
    bool gif89 = true;
    int screenWidth = 1;
    int screenHeight = 1;
    std::vector<Rgb> globalTable;  // empty: none
    int background = 0;
    std::vector<GifFrame> frames;
    int loop = -1;  // NETSCAPE2.0 repetitions after the screen; -1: none
    std::vector<GifExtension> extensions;
};

inline int appendGif(GifFileType* gif, const GifByteType* data, int count) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

inline ColorMapObject* colourMap(const std::vector<Rgb>& table) {
    if (table.empty()) return nullptr;
    std::vector<GifColorType> colours;
    for (const Rgb& entry : table) colours.push_back(GifColorType{entry[0], entry[1], entry[2]});
    return GifMakeMapObject(int(colours.size()), colours.data());
}

inline Bytes makeGif(const GifSpec& spec) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendGif, &error);
    EGifSetGifVersion(gif, spec.gif89);
    ColorMapObject* global = colourMap(spec.globalTable);
    bool ok = EGifPutScreenDesc(gif, spec.screenWidth, spec.screenHeight, 8, spec.background, global) == GIF_OK;
    const auto putExtension = [&](int label, const std::vector<Bytes>& blocks) {
        ok = ok && EGifPutExtensionLeader(gif, label) == GIF_OK;
        for (const Bytes& block : blocks)
            ok = ok && EGifPutExtensionBlock(gif, int(block.size()), block.data()) == GIF_OK;
        ok = ok && EGifPutExtensionTrailer(gif) == GIF_OK;
    };
    if (spec.loop >= 0) {
        putExtension(0xFF, {Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'},
                            Bytes{1, uint8_t(spec.loop), uint8_t(spec.loop >> 8)}});
    }
    for (size_t k = 0; k <= spec.frames.size(); ++k) {
        for (const GifExtension& extension : spec.extensions) {
            if (extension.beforeFrame == k) putExtension(extension.label, extension.blocks);
        }
        if (k == spec.frames.size()) break;
        const GifFrame& frame = spec.frames[k];
        if (frame.transparent >= 0 || frame.delay != 0 || frame.disposal != 0) {
            const GifByteType control[4] = {GifByteType(frame.disposal << 2 | (frame.transparent >= 0 ? 1 : 0)),
                                            GifByteType(frame.delay), GifByteType(frame.delay >> 8),
                                            GifByteType(std::max(frame.transparent, 0))};
            ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
        }
        ColorMapObject* local = colourMap(frame.localTable);
        // giflib forgets its copy of the last local table when a frame has none.
        if (local == nullptr && gif->Image.ColorMap != nullptr) {
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
        ok = ok &&
             EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, local) == GIF_OK;
        GifFreeMapObject(local);
        std::vector<int> order;
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < (frame.interlaced ? 4 : 1); ++pass) {
            for (int y = frame.interlaced ? start[pass] : 0; y < frame.height; y += frame.interlaced ? step[pass] : 1) {
                order.push_back(y);
            }
        }
        for (int y : order) {
            Bytes line(frame.pixels.begin() + long(y * frame.width),
                       frame.pixels.begin() + long((y + 1) * frame.width));
            ok = ok && EGifPutLine(gif, line.data(), frame.width) == GIF_OK;
        }
    }
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(global);
    if (!ok) {
        std::fprintf(stderr, "test GIF writer failed: %d\n", error);
        std::abort();
    }
    return out;
}

// A GIF 89a file of one width x height image on a 1 x 1 screen with a
// two-entry global table (black, white), its LZW data in one sub-block
// (minimum code size 2).
inline Bytes tinyGif(std::vector<uint8_t> lzw, uint16_t width = 1, uint16_t height = 1) {
    Bytes gif = {'G',
                 'I',
                 'F',
                 '8',
                 '9',
                 'a',
                 1,
                 0,
                 1,
                 0,
                 0x80,
                 0,
                 0,
                 0,
                 0,
                 0,
                 255,
                 255,
                 255,
                 0x2C,
                 0,
                 0,
                 0,
                 0,
                 uint8_t(width),
                 uint8_t(width >> 8),
                 uint8_t(height),
                 uint8_t(height >> 8),
                 0,
                 2,
                 uint8_t(lzw.size())};
    // Byte by byte: GCC 12 sees a false array bound in a range insert here.
    for (uint8_t code : lzw) gif.push_back(code);
    gif.push_back(0);
    gif.push_back(0x3B);
    return gif;
}

struct GeneratedFile {
    std::string label;  // "colour type 2, depth 16, interlaced, transparency"
    Bytes file;
    bool transparency;
};

// Every PNG colour type and depth, plain and interlaced, without and with
// each kind of transparency the type allows (the types with an alpha channel
// only with it): 13 x 11 pixels of up to 40 colours, 16-bit samples exact in
// 8 bits. 52 files.
inline std::vector<GeneratedFile> generatedPngFiles() {
    struct Kind {
        int colourType;
        std::vector<int> depths;
    };
    const Kind kinds[] = {{PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
                          {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
                          {PNG_COLOR_TYPE_RGB, {8, 16}},
                          {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
                          {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}}};
    std::vector<GeneratedFile> files;
    for (const Kind& kind : kinds) {
        for (int depth : kind.depths) {
            for (bool interlaced : {false, true}) {
                for (bool transparency : {false, true}) {
                    const int channels = channelsOf(kind.colourType);
                    if ((channels == 2 || channels == 4) && !transparency) continue;  // the channel is the transparency
                    PngSpec spec;
                    spec.width = 13;
                    spec.height = 11;
                    spec.colourType = kind.colourType;
                    spec.bitDepth = depth;
                    spec.interlaced = interlaced;
                    const int levels = depth < 8 ? 1 << depth : 256;
                    const int colours = std::min(levels, 40);
                    // Sample c of colour p; 16-bit samples exact in 8 bits.
                    const auto sample = [&](int p, int c) {
                        const int value =
                            kind.colourType == PNG_COLOR_TYPE_PALETTE || depth < 8 ? p : (p * 37 + c * 11) % 256;
                        return uint16_t(depth == 16 ? value * 257 : value);
                    };
                    for (int y = 0; y < 11; ++y) {
                        for (int x = 0; x < 13; ++x) {
                            for (int c = 0; c < channels; ++c) spec.samples.push_back(sample((x + 3 * y) % colours, c));
                        }
                    }
                    if (kind.colourType == PNG_COLOR_TYPE_PALETTE) {
                        for (int k = 0; k < colours; ++k) spec.palette.push_back({uint8_t(k), uint8_t(200 - k), 7});
                        if (transparency) spec.paletteAlpha = {128, 0};
                    } else if (transparency && channels != 2 && channels != 4) {
                        spec.transparent = png_color_16{0, sample(1, 0), sample(1, 1), sample(1, 2), sample(1, 0)};
                    }
                    files.push_back({"colour type " + std::to_string(kind.colourType) + ", depth " +
                                         std::to_string(depth) + (interlaced ? ", interlaced" : "") +
                                         (transparency ? ", transparency" : ""),
                                     makePng(spec), transparency});
                }
            }
        }
    }
    return files;
}

// GIF files of one image on a 14 x 12 screen, covering it or 12 x 9 at
// (1, 2), plain and interlaced, without and with a transparent index, with
// global tables of 2, 16, 32 and 256 entries. A file is transparent when its
// index is in the table (5 is not in a two-entry table) or it leaves canvas
// uncovered. 32 files.
inline std::vector<GeneratedFile> generatedGifFiles() {
    std::vector<GeneratedFile> files;
    for (bool covering : {false, true}) {
        for (bool interlaced : {false, true}) {
            for (int transparent : {-1, 5}) {
                for (int tableBits : {1, 4, 5, 8}) {
                    const int entries = 1 << tableBits;
                    GifSpec spec;
                    spec.screenWidth = 14;
                    spec.screenHeight = 12;
                    for (int k = 0; k < entries; ++k) spec.globalTable.push_back({uint8_t(k), uint8_t(k * 3), 9});
                    GifFrame frame = covering ? GifFrame{0, 0, 14, 12, interlaced, {}, transparent, {}}
                                              : GifFrame{1, 2, 12, 9, interlaced, {}, transparent, {}};
                    for (int i = 0; i < frame.width * frame.height; ++i)
                        frame.pixels.push_back(uint8_t((i * 7) % entries));
                    spec.frames = {frame};
                    files.push_back({std::to_string(entries) + " entries" + (covering ? ", covering" : "") +
                                         (interlaced ? ", interlaced" : "") +
                                         (transparent >= 0 ? ", transparent index" : ""),
                                     makeGif(spec), !covering || (transparent >= 0 && transparent < entries)});
                }
            }
        }
    }
    return files;
}

}  // namespace tesmar::testing
