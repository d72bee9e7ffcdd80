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

// The kind of file a picture came from, and the kinds the library writes.
enum class FileKind { bmp, png, gif };

// What becomes of a frame's rectangle before the next frame is drawn, in GIF's
// codes (an APNG dispose_op n is n + 1). Codes 4..7 are undefined in GIF and
// kept as they came; viewers treat them as keep.
enum class Disposal : uint8_t { unspecified = 0, keep = 1, background = 2, previous = 3 };

// How a frame's pixels meet the canvas: replace it (APNG's blend_op 0) or be
// drawn over it, transparent pixels leaving it visible (GIF, APNG 1).
enum class Blend : uint8_t { source = 0, over = 1 };

// One frame of a picture as its file stores it.
struct Frame {
    int left = 0;                     // 0.. on the canvas; left + width <= the canvas width
    int top = 0;                      // 0..; top + height <= the canvas height
    int width = 0;                    // 1..4095
    int height = 0;                   // 1..4095
    std::vector<uint8_t> pixels;      // width x height indices into the frame's palette, top row first
    std::vector<uint8_t> palette;     // empty: the picture's palette; else the frame's own (a GIF local
                                      // table): 3 x n bytes (n 1..256), entry k blue 3k, green 3k+1, red 3k+2
    int transparent = -1;             // GIF: the index drawn as nothing (0..255, it may lie beyond the
                                      // palette and then marks no pixel); -1: none
    uint16_t delayNumerator = 0;      // the frame shows for delayNumerator / delayDenominator seconds
    uint16_t delayDenominator = 100;  // GIF: always 100; APNG: as stored (0 means 100)
    Disposal disposal = Disposal::unspecified;
    Blend blend = Blend::over;
    bool interlaced = false;    // GIF: rows stored interlaced
    bool waitForInput = false;  // GIF: the user input flag
    bool control = false;       // GIF: a graphic control extension comes before the image (written
                                // also whenever a field above needs one)

    bool operator==(const Frame&) const = default;
};

// A block of a file that is not pixels, kept byte for byte: a PNG ancillary
// chunk or a GIF extension (comment, application, plain text).
struct Metadata {
    uint32_t tag = 0;  // PNG: the chunk type's four bytes, first in the high byte; GIF: the label (0..255, not 0xF9)
    std::vector<uint8_t> data;  // PNG: the chunk data; GIF: the data sub-blocks, each with its length byte
                                // (1..255) before its bytes, without the closing zero
    int place = 0;              // PNG: 0 before the palette, 1 before the image data, 2 after it;
                                // GIF: the frame it comes before (frames.size(): after the last)

    bool operator==(const Metadata&) const = default;
};

inline constexpr int pngBeforePalette = 0;
inline constexpr int pngBeforeImage = 1;
inline constexpr int pngAfterImage = 2;

// A picture with everything its file holds: frames on one canvas, their
// timing, and the metadata. A BMP file or a still PNG gives one frame that
// covers the canvas.
struct Picture {
    FileKind kind = FileKind::bmp;   // the file it came from, the kind expansion writes
    int width = 0;                   // canvas, 1..4095
    int height = 0;                  // 1..4095
    std::vector<uint8_t> palette;    // the picture's palette (GIF global table, PNG PLTE or the colours
                                     // numbered in order of first appearance, BMP table): 3 x n bytes
                                     // (n 0..256), blue, green, red; GIF may have none
    std::vector<uint8_t> alpha;      // empty when every entry is opaque, else n bytes (PNG tRNS, alpha channel)
    std::vector<Frame> frames;       // 1..65535 (BMP: one)
    std::vector<Metadata> metadata;  // in the file's order
    int loop = -1;                   // GIF: the NETSCAPE repetition count (0 forever), APNG: num_plays (0
                                     // forever); -1: no loop extension (GIF), not animated (PNG)
    bool firstFrameHidden = false;   // APNG: the image data is a default image outside the animation
    int background = 0;              // GIF: the screen's background index
    int colourResolution = 8;        // GIF: bits per primary of the source, 1..8
    uint8_t aspect = 0;              // GIF: the pixel aspect byte
    bool gif89 = true;               // GIF: version 89a (else 87a)
    int pngColourType = 3;           // PNG: the source's colour type (metadata tied to it is written
                                     // back into a palette PNG only from a palette source)

    bool operator==(const Picture&) const = default;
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
// stored alpha table (empty for 1.x and for opaque images). A 2.1 stream of
// a picture gives its one frame as readPng and readGif do; one of several
// frames fails with "no support QVZ format.\n" (decompressPicture reads it). Fails with
// "invalid QVZ file.\n" (2: no magic; 3: the data ends early; 9: damaged,
// which includes more bytes after the stream than a sixteenth of its length),
// "no support QVZ format.\n" (9) or "out of memory.\n" (4).
TESMAR_API Image decompress(std::span<const uint8_t> qvz, const DecompressionOptions& options = {});

// Returns the 2.1 stream of picture: every frame, the metadata and the kind
// it came from (options.format is not read; the 1.x options are checked and
// not used); an alpha table of 255 only is kept as none. Fails as
// writePicture's check does for a picture no reader could have given, then
// as compress does ("verify error.\n", "out of memory.\n").
TESMAR_API std::vector<uint8_t> compressPicture(const Picture& picture, const CompressionOptions& options = {});

// Expands a QVZ stream of any version into a picture: a 2.1 stream of a
// picture gives it back whole, any other stream its one image as a picture
// of kind bmp. Fails as decompress does.
TESMAR_API Picture decompressPicture(std::span<const uint8_t> qvz, const DecompressionOptions& options = {});

// The frames of a picture as a viewer shows them, composited one at a time so
// that no more than the canvas and one saved rectangle are held, however many
// frames there are. Each shown frame is the whole canvas after the frame is
// drawn on what the frames before it left: the canvas starts transparent
// black; a pixel takes its palette entry (the frame's own table, else the
// picture's with the picture's alpha), alpha 0 at the frame's transparent
// index; blend source replaces the rectangle, blend over draws on it (alpha 0
// leaves the canvas, 255 replaces it, between composites as "over" does).
// Before the next frame is drawn, disposal background clears the rectangle to
// transparent black (as browsers do, not to the GIF background colour),
// previous restores what was under it, every other code keeps it. APNG's
// hidden first frame is not shown. Usage:
//     for (ShownFrames shown(picture); shown.next();) use(shown.rgba(), shown.durationMilliseconds());
class TESMAR_API ShownFrames {
public:
    // picture: as readPicture and decompressPicture give it; it must outlive
    // this object unchanged. Fails as compressPicture does for a picture no
    // reader could have given ("invalid BMP file.\n" and the like, code 9).
    explicit ShownFrames(const Picture& picture);

    // How many frames next() shows: the picture's, less a hidden first one.
    size_t count() const;
    // Draws the next frame; false, with the canvas left as it was, once
    // count() frames have been drawn.
    bool next();

    // After a next() that gave true: the canvas, width x height x (red, green,
    // blue, alpha), not premultiplied, top row first.
    std::span<const uint8_t> rgba() const { return canvas_; }
    // The frame drawn last, as stored.
    const Frame& frame() const { return picture_->frames[current_]; }
    // Its delay as stored: delayNumerator / delayDenominator seconds in
    // milliseconds, a denominator of 0 taken as 100 (APNG's rule); a delay
    // of 0 stays 0 (viewers that stretch short delays do so themselves).
    double durationMilliseconds() const;

private:
    const Picture* picture_;
    size_t current_ = 0;  // index into picture_->frames of the frame drawn last
    size_t drawn_ = 0;    // frames drawn so far
    std::vector<uint8_t> canvas_;
    std::vector<uint8_t> saved_;  // the rectangle under a frame of disposal previous, as canvas_ holds it
};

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

// Every frame and metadata block of a BMP, PNG (APNG included) or GIF file,
// by its signature. Fails as readBmp, readPng and readGif do, except that
// several images and animation are read; "too large GIF file.\n" also when
// the frames hold more than 2^28 pixels together.
TESMAR_API Picture readPicture(std::span<const uint8_t> file);

// The file of the given kind that holds picture. The metadata a kind cannot
// hold (GIF extensions in PNG, PNG chunks in GIF, all in BMP, PNG chunks tied
// to a non-palette source's colour type) is left out and counted in *leftOut
// when it is given. Several frames of a GIF file become an APNG, of a PNG
// file an animated GIF. Fails (code 9) with "a BMP file cannot hold
// transparency or several frames: use --gif.\n" (or --png), "a PNG file
// cannot hold these frames: use --gif.\n" or "a GIF file cannot hold this
// picture: use --png.\n" for a picture the kind cannot hold (see the
// README), "invalid BMP file.\n" for one that fails its check, or "out of
// memory.\n" (4).
TESMAR_API std::vector<uint8_t> writePicture(const Picture& picture, FileKind kind, int* leftOut = nullptr);

// A palette PNG (4 bits for 16 colours, 8 for 256) holding every palette
// entry in order, a tRNS chunk when an entry has alpha below 255, compressed
// at zlib's best level; readPng gives image back. Fails (code 9) as
// writeBmp's image check does (alpha neither empty nor colours bytes is
// "invalid BMP file.\n"), or with "out of memory.\n" (4).
TESMAR_API std::vector<uint8_t> writePng(const Image& image);

}  // namespace tesmar
