// tesmar's library: compresses 16- and 256-colour palette images losslessly
// into QVZ streams and expands them again, reads BMP, PNG and GIF files and
// writes BMP and PNG files, all in memory. Every call is independent: no files, no process-wide state, so calls
// may run in several threads at once. The program tesmar is built on the same
// code and writes the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__GNUC__)
#define TESMAR_API __attribute__((visibility("default")))
#else
#define TESMAR_API
#endif

namespace tesmar {

// The one way every call fails, thrown by the library exactly as the program
// reports it: message is its one line ending in ".\n" (for example "invalid
// QVZ file.\n"), exitCode the program's exit code for it (1..9).
struct TESMAR_API Failure : std::exception {
    std::string message;
    int exitCode;

    Failure(std::string text, int code) : message(std::move(text)), exitCode(code) {}
    const char* what() const noexcept override { return message.c_str(); }
};

// A palette image as a 16- or 256-colour BMP file holds it, with the
// transparency a PNG or GIF file may add.
struct Image {
    int width = 0;                 // 1..4095
    int height = 0;                // 1..4095
    int colours = 0;               // 16 or 256
    std::vector<uint8_t> palette;  // 3 x colours bytes: entry k is blue 3k, green 3k+1, red 3k+2
    std::vector<uint8_t> pixels;   // width x height palette indices below colours, top row first
    std::vector<uint8_t> alpha;    // empty when every entry is opaque, else colours bytes: alpha of
                                   // entry k (0 transparent, 255 opaque)

    bool operator==(const Image&) const = default;
};

// The pixel passes of a call, in the order they run: compress reports
// modelCreation (1.x only), encoding and (unless skipped) verification;
// decompress reports decoding.
enum class Stage { modelCreation, encoding, verification, decoding };

// Called on the calling thread after the last pixel of each row of each pass,
// row 0..height-1 in order. An exception it throws ends the call.
using ProgressCallback = std::function<void(Stage stage, int row)>;

// Receives the report the program prints on standard error, piece by piece
// (after the announcement line when compressing, from the image size on when
// expanding), as bytes: the interpolation report holds Shift_JIS characters.
using ReportSink = std::function<void(std::string_view text)>;

// The QVZ format versions: 1.0 (-c), 1.1 (the default), 2.0, which also
// keeps the alpha table, and 2.1, the densest (2.0's layout with a stronger
// pixel model).
enum class FormatVersion { v1_0, v1_1, v2_0, v2_1 };

// The defaults of -l (no limit in practice) and -t.
inline constexpr int defaultIterationLimit = 2147483647;
inline constexpr double defaultConvergenceThreshold = 2.0;

// The program's compression options; the defaults are its defaults.
// storeRawPalette, iterationLimit and convergenceThreshold concern 1.x only:
// 2.0 ignores them (they are still checked).
struct CompressionOptions {
    FormatVersion format = FormatVersion::v1_1;                 // --format (-c: 1.0); an image with
                                                                // transparency is written in 2.0 whatever it says
    bool storeRawPalette = false;                               // -p: store the palette uncompressed
    bool skipVerification = false;                              // -v: do not decode the result and compare it
    int iterationLimit = defaultIterationLimit;                 // -l: weight estimation passes per match depth, >= 1
    double convergenceThreshold = defaultConvergenceThreshold;  // -t: bytes, > 0; -1..-9 map to these two
    // --threads: threads the call may use, the calling thread counted; 1 runs
    // on the calling thread alone; 0 (the default) takes the processors the
    // process may run on, at most 8. The stream and the report are the same
    // for every count.
    int threads = 0;
    ProgressCallback progress{};  // may be empty
    ReportSink report{};          // may be empty: the report is dropped
};

struct DecompressionOptions {
    bool generalDecodingOnly = false;  // -n: no dedicated sixteen-colour decoder
    ProgressCallback progress{};       // may be empty
    ReportSink report{};               // may be empty
};

// Returns the QVZ stream of image. Fails (exit code 9) with "invalid -l
// value.\n", "invalid -t value.\n" or "invalid --threads value.\n" (a
// negative count) for options out of range; for an image
// the program could not have read from a BMP file with "too large BMP
// file.\n" (a side above 4095), "no support BMP format.\n" (a side below 1,
// colours not 16 or 256) or "invalid BMP file.\n" (palette or pixels of the
// wrong size, alpha neither empty nor colours bytes, a pixel not below
// colours); then with the compressor's own failures ("out of hash space.\n"
// 8, "out of memory.\n" 4 or 9, "verify error.\n" 9).
TESMAR_API std::vector<uint8_t> compress(const Image& image, const CompressionOptions& options = {});

// Expands a QVZ stream of any version; pixels are palette indices, alpha the
// stored alpha table (empty for 1.x and for opaque images). Fails with
// "invalid QVZ file.\n" (2: no magic; 3: the data ends early; 9: damaged,
// which includes more bytes after the stream than a sixteenth of its length),
// "no support QVZ format.\n" (9) or "out of memory.\n" (4).
TESMAR_API Image decompress(std::span<const uint8_t> qvz, const DecompressionOptions& options = {});

// Reads an uncompressed 4- or 8-bit BMP file as the program does. Fails
// (code 9) with "invalid BMP file.\n", "no support BMP format.\n", "too large
// BMP file.\n" or "out of memory.\n".
TESMAR_API Image readBmp(std::span<const uint8_t> bmp);

// The BMP file the program writes when it expands image; a BMP file has no
// place for alpha, which is left out (writePng keeps it). Fails as compress
// does for an image it could not take, or with "out of memory.\n" (4).
TESMAR_API std::vector<uint8_t> writeBmp(const Image& image);

// A PNG file of any colour type, bit depth and interlacing. Palette files
// keep their palette and indices (entries the file does not define are
// black); grey files of 1..8 bits get the 2^depth grey levels as palette
// (index = grey value); other files (RGB, RGBA, grey with alpha, 16 bits)
// get their distinct colours, in order of first appearance (top row first),
// when there are at most 256. At most 16 entries with every index below 16
// make a 16-colour image, anything else a 256-colour one. tRNS and alpha
// channels become Image::alpha. Gamma, colour profiles and text are not
// kept. Fails (code 9) with "invalid PNG file.\n" (bad signature,
// truncation, CRC, zlib stream, chunk order, an index beyond the palette,
// more image data than the file can hold), "too large PNG file (at most 4095 x
// 4095 pixels, 256 MiB).\n" (a side above 4095), "animated PNG file: not supported.\n", "PNG file with
// colours finer than 8 bits: not supported.\n", "too many colours in PNG
// file: N (at most 256); reduce them with a palette quantiser, or keep the
// picture in a lossless truecolour format.\n" or "out of memory.\n".
TESMAR_API Image readPng(std::span<const uint8_t> png);

// The first image of a GIF file (87a or 89a) composed on its logical screen:
// the canvas is the screen, enlarged where the image reaches beyond it. The
// palette is the image's colour table (local, else global) with its indices;
// the transparent index of the image's graphic control extension gets alpha
// 0. Canvas not covered by the image is transparent, as viewers show it: the
// transparent index when there is one, else one palette entry added after
// the table (the global background colour, alpha 0). A file that ends right
// after its first image without the trailer byte reads as if it had it.
// Fails (code 9) with "invalid GIF file.\n" (truncation, a broken LZW
// stream, an index beyond the colour table, an empty image), "no support GIF
// format.\n" (another version, no colour table, no entry left for the
// uncovered canvas), "too large GIF file (at most 4095 x 4095 pixels, 256
// MiB).\n" (canvas side above 4095), "GIF
// file with several images: not supported.\n" or "out of memory.\n".
TESMAR_API Image readGif(std::span<const uint8_t> gif);

// Any file the program compresses, by its signature: "\x89PNG" readPng,
// "GIF" readGif, everything else readBmp (with its failures).
TESMAR_API Image readImage(std::span<const uint8_t> file);

// A palette PNG (4 bits for 16 colours, 8 for 256) holding every palette
// entry in order, a tRNS chunk when an entry has alpha below 255, compressed
// at zlib's best level; readPng gives image back. Fails (code 9) as
// writeBmp's image check does (alpha neither empty nor colours bytes is
// "invalid BMP file.\n"), or with "out of memory.\n" (4).
TESMAR_API std::vector<uint8_t> writePng(const Image& image);

}  // namespace tesmar
