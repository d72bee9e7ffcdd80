// Every text of tesmar's reports and of its usage, in one place (the failures
// have their own table, common/failure.h). Texts are byte strings; the usage
// text and the interpolation report hold Shift_JIS bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tesmar::msg {

// --version: the program's name and the format version it writes.
inline constexpr std::string_view versionLine = "tesmar 1.1\n";

inline constexpr std::string_view terminated = "\nprogram terminated.\n";
inline constexpr std::string_view complete = "\ncomplete.\n";

inline constexpr std::string_view creatingModelHeader = "===== creating Markov model =====\n";
inline constexpr std::string_view interpolationHeader = "\n===== interpolation =====\n";
inline constexpr std::string_view encodingHeader = "\n===== encoding =====\n";
// 2.0's only compression stage follows the announcement line directly.
inline constexpr std::string_view firstEncodingHeader = encodingHeader.substr(1);
inline constexpr std::string_view verifyingHeader = "\n===== verifying =====\n";

// Shift_JIS (code page 932) bytes of the Greek letters of the report.
inline constexpr std::string_view lambda = "\x83\xC9";
inline constexpr std::string_view alpha = "\x83\xBF";

// The usage text, three blocks printed as three writes, in Shift_JIS bytes
// (made with iconv -f UTF-8 -t CP932).
// Block 1: "Ultra-slow, ultra-high-density graphic data compression tool", the
// version line, and the synopses "usage: tesmar {compression options}
// <BMP file> (compress)" and "tesmar -d {expansion options} <QVZ file>
// (expand)".
inline constexpr std::string_view usageIntro =
    "\x92\xB4\x92\xE1\x91\xAC\x81\x45\x92\xB4\x8D\x82\x96\xA7\x93\x78\x83\x4F\x83\x89\x83\x74\x83\x42\x83\x62\x83\x4E\x83\x66\x81\x5B\x83\x5E\x88\xB3\x8F\x6B\x83\x63\x81\x5B\x83\x8B\n"
    "Tesmar version 1.1\n"
    "\x8E\x67\x97\x70\x96\x40\x81\x46tesmar    {\x88\xB3\x8F\x6B\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93} <BMP file>   (\x88\xB3\x8F\x6B)\n"
    "      \x81\x46tesmar -d {\x93\x57\x8A\x4A\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93} <QVZ file>   (\x93\x57\x8A\x4A)\n";
// Block 2, "compression options": -1 speed first, ... (default -6), -9 ratio
// first; -t <threshold> sets the convergence threshold of the interpolation
// weight estimation directly; -l <count> limits its number of loops; -v skip
// the verification; -p do not compress the palette; -c compress in the
// version 1.0 format; -f overwrite a file that has the output's name;
// -o <dir> set the output directory.
inline constexpr std::string_view usageCompression =
    "\n"
    "\x88\xB3\x8F\x6B\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93\n"
    "    -1        \x81\x63 \x91\xAC\x93\x78\x97\x44\x90\xE6\n"
    "     :        \x81\x63     :     (default -6)\n"
    "    -9        \x81\x63 \x88\xB3\x8F\x6B\x97\xA6\x97\x44\x90\xE6\n"
    "    -t <\xE8\x87\x92\x6C> \x81\x63 \x95\xE2\x8A\xD4\x8C\x57\x90\x94\x8E\x5A\x8F\x6F\x82\xCC\x8E\xFB\x91\xA9\x94\xBB\x92\xE8\x82\xCC\xE8\x87\x92\x6C\x82\xF0\x92\xBC\x90\xDA\x90\xDD\x92\xE8\n"
    "    -l <\x89\xF1\x90\x94> \x81\x63 \x95\xE2\x8A\xD4\x8C\x57\x90\x94\x8E\x5A\x8F\x6F\x82\xCC\x83\x8B\x81\x5B\x83\x76\x82\xCC\x89\xF1\x90\x94\x82\xF0\x90\xA7\x8C\xC0\n"
    "    -v        \x81\x63 \x83\x78\x83\x8A\x83\x74\x83\x40\x83\x43\x82\xF0\x8D\x73\x82\xED\x82\xC8\x82\xA2\n"
    "    -p        \x81\x63 \x83\x70\x83\x8C\x83\x62\x83\x67\x82\xF0\x88\xB3\x8F\x6B\x82\xB5\x82\xC8\x82\xA2\n"
    "    -c        \x81\x63 version 1.0 \x82\xCC\x83\x74\x83\x48\x81\x5B\x83\x7D\x83\x62\x83\x67\x82\xC5\x88\xB3\x8F\x6B\x82\xB7\x82\xE9\n"
    "    -f        \x81\x63 \x8F\x6F\x97\xCD\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xC6\x93\xAF\x96\xBC\x82\xCC\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x91\xB6\x8D\xDD\x8E\x9E\x82\xC9\x8F\xE3\x8F\x91\x82\xAB\x82\xB7\x82\xE9\n"
    "    -o <dir>  \x81\x63 \x8F\x6F\x97\xCD\x90\xE6\x82\xCC\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A\x82\xF0\x8E\x77\x92\xE8\x82\xB7\x82\xE9\n";
// Block 3, "expansion options": -n do not use the dedicated algorithm for
// 16-colour images; -f and -o as above.
inline constexpr std::string_view usageExpansion =
    "\n"
    "\x93\x57\x8A\x4A\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93\n"
    "    -n        \x81\x63 16\x90\x46\x89\xE6\x91\x9C\x93\x57\x8A\x4A\x8E\x9E\x82\xC9\x90\xEA\x97\x70\x83\x41\x83\x8B\x83\x53\x83\x8A\x83\x59\x83\x80\x82\xF0\x8E\x67\x82\xED\x82\xC8\x82\xA2\n"
    "    -f        \x81\x63 \x8F\x6F\x97\xCD\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xC6\x93\xAF\x96\xBC\x82\xCC\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x91\xB6\x8D\xDD\x8E\x9E\x82\xC9\x8F\xE3\x8F\x91\x82\xAB\x82\xB7\x82\xE9\n"
    "    -o <dir>  \x81\x63 \x8F\x6F\x97\xCD\x90\xE6\x82\xCC\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A\x82\xF0\x8E\x77\x92\xE8\x82\xB7\x82\xE9\n";

// A picture of several frames, after its announcement line (%d: the frames).
inline constexpr const char* frameCountFormat = "%d frames\n";
// What a written file leaves out of its picture, named one by one in a
// line: the metadata blocks (%d: how many), a frame's delay, the loop count
// and a GIF's pixel aspect ratio.
inline constexpr const char* metadataBlocksFormat = "%d metadata blocks";
inline constexpr const char* delayItem = "the delay";
inline constexpr const char* loopItem = "the loop count";
inline constexpr const char* aspectItem = "the pixel aspect ratio";

// Compressing a PNG or GIF file as one image, after its announcement: what
// the version written has no place for (%s: the items, "a, b and c"; the
// version, "2.0"; "them", or "it" for a lone item other than the blocks,
// twice).
inline constexpr const char* notKeptFormat = "%s left out: format %s has no place for %s (--format=2.1 keeps %s)\n";
// Expanding: what the output kind has no place for (%s: the items; "them" or "it").
inline constexpr const char* leftOutFormat = "%s left out: the output kind has no place for %s\n";

// A failure of a file whose job has not announced itself yet.
inline std::string aboutFile(std::string_view name, std::string_view message) {
    return std::string(name) + ": " + std::string(message);
}

// How the report names the pipe ends of --stdin and --stdout.
inline constexpr std::string_view standardInputName = "(standard input)";
inline constexpr std::string_view standardOutputName = "(standard output)";

// After a completed job, on a terminal or with --verbose: the sizes and the
// output's share of the input.
inline std::string sizesLine(std::string_view input, uint64_t inputBytes, uint64_t outputBytes) {
    const double percent = inputBytes == 0 ? 0.0 : 100.0 * double(outputBytes) / double(inputBytes);
    return std::string(input) + ": " + std::to_string(inputBytes) + " -> " + std::to_string(outputBytes) + " bytes (" +
           std::to_string(int64_t(percent * 10.0 + 0.5) / 10) + "." +
           std::to_string(int64_t(percent * 10.0 + 0.5) % 10) + "%)\n";
}

// --keep-going: after a failed job's message, the run goes on.
inline std::string goingOn(std::string_view input) {
    return std::string(input) + ": not done; going on with the next file.\n";
}

// The usage text as a terminal shows it: the synopsis names every input
// kind, and a last line points to the English help.
inline constexpr std::string_view usageInputKind = "<BMP file>";
inline constexpr std::string_view usageTerminalInputKind = "<BMP/PNG/GIF file>";
inline constexpr std::string_view usageTerminalHelp = "\ntesmar --help: every option, in English.\n";

// Opens an expansion job's line; the decoder completes it with the image size.
inline std::string expansionAnnouncement(std::string_view input, std::string_view output) {
    return std::string(input) + " => " + std::string(output) + "  :   ";
}

}  // namespace tesmar::msg
