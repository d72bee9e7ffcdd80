// Golden command-line cases of the program's edges: options, file names,
// existing outputs, and whole jobs on small corpus images with the reference
// reports (see support/cli_case.h for what each case checks).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/cli_case.h"
#include "support/coded_stream.h"
#include "support/library_file.h"
#include "support/test_data.h"
#include "support/tile_files.h"

namespace tesmar::testing {
namespace {

// The usage text in Shift_JIS bytes.
const std::string usage = dataFile("usage.stderr");
// Expected when none of the names given for compression can be opened, or when no name is left: in
// `-o` alone, the option stands last and there is nothing to compress. As soon as one name can be
// opened, a missing one gets its own line instead, such as "BMP file a.bmp cannot open.", and the
// run goes on.
const std::string bmpNotFound = "input BMP file not found.\n";
// The counterpart under `-d`. In `NoFileExists` a file `a.bmp` is there, but expansion looks for
// `a.qvz`, so the name still counts as missing. The exit code is 9, as for the BMP message.
const std::string qvzNotFound = "input QVZ file not found.\n";
// Zero, a negative number, text and `nan` are all refused, while 0.05 is accepted. The cases name
// a file `a` that does not exist and still expect this message and not `bmpNotFound`, so the value
// has to be checked before files are looked for. For `-1` the message also proves that the
// argument after `-t` was taken as its value and not as the option `-1`.
const std::string invalidThreshold = "invalid -t value.\n";
// As for `-t`, the refusal comes before the missing file `a` is noticed. 0 and `x` are refused, 3
// is accepted.
const std::string invalidLimit = "invalid -l value.\n";

// Builds the last, optional member of a CliCase; cases that leave it out run with the default
// options. With a limit of 1024 the expanded tile cannot be written whole: even at four bits a
// pixel its 40 x 56 pixels take 20 x 56 = 1120 bytes, before any header or palette. That case then
// expects "disk full.", code 9 and no BMP file left behind.
RunOptions limitedTo(long fileSizeLimit) {
    RunOptions options;
    options.fileSizeLimit = fileSizeLimit;
    return options;
}

// Derives a case's expected report from a reference report by changing one place, so the rest of
// the text stays tied to the reference. For example, "=> xshisen_tile.qvz" becomes "=>
// out/xshisen_tile.qvz" when the output goes to a directory. `text` is taken by value, so the
// shared constant passed in is not altered.
std::string replaceFirst(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    // When `from` does not occur, the text comes back unchanged and nothing is reported here; the
    // mistake shows only when the case compares its report. After a change to the wording of a
    // reference report, the search strings in the cases must be brought into line with it.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Serves as the third file of `SecondOfThreeFails`, where the second one stops the run. The
// expected report has no line for `bar.qvz` and the expected files include no `bar.bmp`, so a run
// that went on past the failure would be caught by either.
const std::string barQvz = dataFile("vectors/default/frozenbubble_highlight.qvz");

// A 4 x 4 stream of version flags 1, 0, 1: no version this program knows.
std::string unknownVersionStream() {
    // The case expects "no support QVZ format." with code 9, not the "invalid QVZ file." with code
    // 2 that a file without the magic gets. The bytes built here must therefore pass the magic
    // check and fail only at the version. The expected report also shows no size, so the version
    // has to be refused before the "40 x 56" part of such a line would be printed.
    const std::vector<uint8_t> bytes = codedStream([](ArithmeticEncoder& e) {
        // Each size is coded as one of 4096 equally likely values, which is 12 bits, so the flags
        // start after 24 bits of size. The fields have no separators: coding them in another order
        // or with another range would make the decoder read different flags.
        for (uint32_t field : {4u, 4u}) e.encodeUniform(field, 4096);
        // The marker 1, 0, 1: no version has it (1, 1, 0 is 2.0, 1, 1, 1, 0 is 2.1).
        for (uint32_t flag : {1u, 0u, 1u, 0u}) e.encodeUniform(flag, 2);
    });
    // The range constructor copies every byte. Building the string from a plain character pointer
    // would stop at the first zero byte, which coded data may well contain.
    return std::string(bytes.begin(), bytes.end());
}
// Used both as the input and as the expected content of `x.qvz` after the run, so the case checks
// that a refused file is left as it was. No `x.bmp` is expected beside it.
const std::string unknownVersion = unknownVersionStream();

// Cases that end before any compression or decoding starts.
INSTANTIATE_TEST_SUITE_P(
    Driver, CliTest,
    ::testing::Values(
        CliCase{"NoArgumentsPrintsUsage", {}, {}, usage, 1, {}},
        CliCase{"OptionsOnlyIsInvalidFilename", {"-v"}, {}, "invalid filename.\n", 9, {}},
        CliCase{"ValueOptionLastFindsNoBmp", {"-o"}, {}, bmpNotFound, 9, {}},
        CliCase{"ValueOptionLastFindsNoQvz", {"-d", "-t"}, {}, qvzNotFound, 9, {}},
        CliCase{"NoFileExists", {"-d", "a", "b.qvz", "c"}, {{"a.bmp", "x"}}, qvzNotFound, 9, {{"a.bmp", "x"}}},
        // A bad option stops the run before any file is touched.
        CliCase{"DigitZeroIsInvalid", {"-0", "a"}, {{"a.bmp", "BM"}}, "invalid option -0.\n", 9, {{"a.bmp", "BM"}}},
        CliCase{"UnknownLetterIsInvalid", {"-x", "a"}, {{"a.bmp", "BM"}}, "invalid option -x.\n", 9, {{"a.bmp", "BM"}}},
        CliCase{"ThresholdZero", {"-t", "0", "a"}, {}, invalidThreshold, 9, {}},
        CliCase{"ThresholdNegativeIsAValueNotAnOption", {"-t", "-1", "a"}, {}, invalidThreshold, 9, {}},
        CliCase{"ThresholdNotANumber", {"-t", "abc", "a"}, {}, invalidThreshold, 9, {}},
        CliCase{"ThresholdNan", {"-t", "nan", "a"}, {}, invalidThreshold, 9, {}},
        CliCase{"LimitZero", {"-l", "0", "a"}, {}, invalidLimit, 9, {}},
        CliCase{"LimitNotANumber", {"-l", "x", "a"}, {}, invalidLimit, 9, {}},
        CliCase{"SmallThresholdAndLimitAccepted", {"-t", "0.05", "-l", "3", "a"}, {}, bmpNotFound, 9, {}},
        // Expansion jobs that stop at the existing output: they show which
        // input was taken and what its output is called.
        CliCase{"ExistingOutputIsKept",
                {"-d", "x"},
                {{"x.qvz", "data"}, {"x.bmp", "old"}},
                "BMP file x.bmp already exist.\n",
                9,
                {{"x.qvz", "data"}, {"x.bmp", "old"}}},
        // A name that cannot be opened is reported and the run goes on.
        CliCase{"MissingInputIsReportedByName",
                {"-d", "a", "b"},
                {{"b.qvz", "data"}, {"b.bmp", "old"}},
                "QVZ file a.qvz cannot open.\nBMP file b.bmp already exist.\n",
                9,
                {{"b.qvz", "data"}, {"b.bmp", "old"}}},
        CliCase{"ArgumentAfterAFileIsAFile",
                {"-d", "a.qvz", "-v"},
                {{"-v.qvz", "data"}, {"-v.bmp", "old"}},
                "QVZ file a.qvz cannot open.\nBMP file -v.bmp already exist.\n",
                9,
                {{"-v.qvz", "data"}, {"-v.bmp", "old"}}},
        CliCase{"UpperCaseExtensionIsKept",
                {"-d", "X.QVZ"},
                {{"X.QVZ", "data"}, {"X.bmp", "old"}},
                "BMP file X.bmp already exist.\n",
                9,
                {{"X.QVZ", "data"}, {"X.bmp", "old"}}},
        CliCase{"OutputNextToTheInput",
                {"-d", "dir/x"},
                {{"dir/x.qvz", "data"}, {"dir/x.bmp", "old"}},
                "BMP file dir/x.bmp already exist.\n",
                9,
                {{"dir/x.qvz", "data"}, {"dir/x.bmp", "old"}}},
        CliCase{"OutputDirectoryGetsASlash",
                {"-d", "-o", "out", "a"},
                {{"a.qvz", "data"}, {"out/a.bmp", "old"}},
                "BMP file out/a.bmp already exist.\n",
                9,
                {{"a.qvz", "data"}, {"out/a.bmp", "old"}}},
        CliCase{"OutputDirectoryWithSlashGetsNoOther",
                {"-d", "-o", "out/", "a"},
                {{"a.qvz", "data"}, {"out/a.bmp", "old"}},
                "BMP file out/a.bmp already exist.\n",
                9,
                {{"a.qvz", "data"}, {"out/a.bmp", "old"}}},
        CliCase{"OutputDirectoryWithBackslashGetsNoSlash",
                {"-d", "-o", "out\\", "a"},
                {{"a.qvz", "data"}, {"out\\a.bmp", "old"}},
                "BMP file out\\a.bmp already exist.\n",
                9,
                {{"a.qvz", "data"}, {"out\\a.bmp", "old"}}},
        CliCase{"OutputDirectoryTakesTheBaseNameAfterABackslash",
                {"-d", "-o", "out", "dir\\x"},
                {{"dir\\x.qvz", "data"}, {"out/x.bmp", "old"}},
                "BMP file out/x.bmp already exist.\n",
                9,
                {{"dir\\x.qvz", "data"}, {"out/x.bmp", "old"}}},
        CliCase{"OptionsOfTheOtherModeAreAccepted",
                {"-d", "-9", "-cpv", "-l", "4", "x"},
                {{"x.qvz", "data"}, {"x.bmp", "old"}},
                "BMP file x.bmp already exist.\n",
                9,
                {{"x.qvz", "data"}, {"x.bmp", "old"}}},
        // Files that are directories.
        CliCase{"InputDirectoryRemovesTheNewOutput",
                {"-d", "x"},
                {{"x.qvz", "<dir>"}},
                "QVZ file x.qvz cannot open.\n",
                9,
                {{"x.qvz", "<dir>"}}},
        CliCase{"InputDirectoryWithOverwriteKeepsTheOldOutput",
                {"-d", "-f", "x"},
                {{"x.qvz", "<dir>"}, {"x.bmp", "old"}},
                "QVZ file x.qvz cannot open.\n",
                9,
                {{"x.qvz", "<dir>"}, {"x.bmp", "old"}}},
        CliCase{"OutputDirectoryExists",
                {"-d", "x"},
                {{"x.qvz", "data"}, {"x.bmp", "<dir>"}},
                "BMP file x.bmp already exist.\n",
                9,
                {{"x.qvz", "data"}, {"x.bmp", "<dir>"}}},
        CliCase{"OutputDirectoryCannotBeOverwritten",
                {"-d", "-f", "x"},
                {{"x.qvz", "data"}, {"x.bmp", "<dir>"}},
                "BMP file x.bmp cannot open.\n",
                9,
                {{"x.qvz", "data"}, {"x.bmp", "<dir>"}}}),
    cliCaseName);

// Whole jobs on small corpus images, with the reference reports.
INSTANTIATE_TEST_SUITE_P(
    Jobs, CliTest,
    ::testing::Values(CliCase{"MissingFirstArgumentThenCompression",
                              {"a", "xshisen_tile"},
                              {{"xshisen_tile.bmp", tileBmp}},
                              "BMP file a.bmp cannot open.\n" + tileCompressReport,
                              9,
                              {{"xshisen_tile.bmp", tileBmp}, {"xshisen_tile.qvz", tileQvz}}},
                      CliCase{"CompressionIntoOutputDirectory",
                              {"-o", "out", "xshisen_tile.bmp"},
                              {{"xshisen_tile.bmp", tileBmp}, {"out", "<dir>"}},
                              replaceFirst(tileCompressReport, "=> xshisen_tile.qvz", "=> out/xshisen_tile.qvz"),
                              0,
                              {{"xshisen_tile.bmp", tileBmp}, {"out/xshisen_tile.qvz", tileQvz}}},
                      CliCase{"Expansion",
                              {"-d", "xshisen_tile"},
                              {{"xshisen_tile.qvz", tileQvz}},
                              tileDecompressReport,
                              0,
                              {{"xshisen_tile.qvz", tileQvz}, {"xshisen_tile.bmp", tileExpanded}}},
                      // Without the magic the file is "invalid QVZ file." with code 2,
                      // after the job's line was opened; the output -f was to replace
                      // stays.
                      CliCase{"OverwriteThenUndecodableInput",
                              {"-d", "-f", "x"},
                              {{"x.qvz", "no magic here"}, {"x.bmp", "old"}},
                              "x.qvz => x.bmp  :   invalid QVZ file.\n",
                              2,
                              {{"x.qvz", "no magic here"}, {"x.bmp", "old"}}},
                      // The first output stays, the second's is removed, the third file is
                      // never started.
                      CliCase{"SecondOfThreeFails",
                              {"-d", "xshisen_tile", "bad", "bar"},
                              {{"xshisen_tile.qvz", tileQvz}, {"bad.qvz", "garbage"}, {"bar.qvz", barQvz}},
                              tileDecompressReport + "bad.qvz => bad.bmp  :   invalid QVZ file.\n",
                              2,
                              {{"xshisen_tile.qvz", tileQvz},
                               {"xshisen_tile.bmp", tileExpanded},
                               {"bad.qvz", "garbage"},
                               {"bar.qvz", barQvz}}},
                      CliCase{"UnknownFormatVersion",
                              {"-d", "x"},
                              {{"x.qvz", unknownVersion}},
                              "x.qvz => x.bmp  :   no support QVZ format.\n",
                              9,
                              {{"x.qvz", unknownVersion}}},
                      // A file-size limit must surface as a failed write, not kill the run.
                      CliCase{"WriteBeyondTheFileSizeLimitIsDiskFull",
                              {"-d", "xshisen_tile"},
                              {{"xshisen_tile.qvz", tileQvz}},
                              replaceFirst(tileDecompressReport, "\ncomplete.\n", "disk full.\n"),
                              9,
                              {{"xshisen_tile.qvz", tileQvz}},
                              limitedTo(1024)}),
    cliCaseName);

// Format 2.0 jobs: the report of 1.x's shape with one encoding pass, the
// 1.x options without effect, the version detected on expansion and the same
// BMP file as from 1.x. The files must be what the library writes.
const std::string tileFormat2 = libraryQvz(tileBmp, {.format = FormatVersion::v2_0});
// One dot stands for one row: 50 on the first line and 6 on the second make the tile's 56. A line
// holds five groups of ten, each full group followed by a blank, and starts with the number of
// rows before it, right-aligned to four places. The blank before the line break therefore belongs
// to the text, and an editor that strips trailing blanks must not touch it.
const std::string tileMarks = "   0 .......... .......... .......... .......... .......... \n  50 ......";
// The marks appear twice, once for encoding and once for verifying, each covering all 56 rows.
// `tileMarks` ends without a line break, so the text after it has to supply one. Constants in one
// file are initialised from top to bottom, so `tileMarks` must stay above the strings that are
// built from it.
const std::string tileFormat2Report =
    "xshisen_tile.bmp => xshisen_tile.qvz  :   40 x 56   16 color (2.0-format)\n"
    "===== encoding =====\n" +
    tileMarks + "\n===== verifying =====\n" + tileMarks + "\ncomplete.\n";
// Expansion has no stage headings: the marks follow the size line directly and appear once. The
// same text is expected with and without `-n`. For the run over both versions, `replaceFirst`
// turns its names into "two.qvz => out/two.bmp", so the names at its start must keep this exact
// form.
const std::string tileFormat2Expansion =
    "xshisen_tile.qvz => xshisen_tile.bmp  :   40 x 56   16 color (2.0-format)\n" + tileMarks + "\ncomplete.\n";
// The 256-colour sample, 240 x 180. It is the input of the compression case only; expansion is
// compared with `rewrittenBmp` of the same image, because the BMP file the program writes need not
// match the bytes of the original file.
const std::string notFoundBmp = dataFile("corpus/images/triplea_notfound.bmp");
// Made by the library while the test program starts, with every option but the format left at its
// default. The cases using it therefore check that the command line writes what the library
// writes; a change to the 2.0 encoding moves both sides together and does not show here.
// `DashCAfterFormat2`, in contrast, compares its output with a stored file.
const std::string notFoundFormat2 = libraryQvz(notFoundBmp, {.format = FormatVersion::v2_0});
// Three full lines of 50 and one of 30 make the image's 180 rows. The last line ends on a full
// group of ten and so keeps its trailing blank, unlike `tileMarks`, which ends within a group
// after six dots.
const std::string notFoundMarks =
    "   0 .......... .......... .......... .......... .......... \n"
    "  50 .......... .......... .......... .......... .......... \n"
    " 100 .......... .......... .......... .......... .......... \n"
    " 150 .......... .......... .......... ";

// The compression cases that end up in format 2.0 expect the same `tileFormat2` bytes whether
// verification ran or not and whatever 1.x options were given, so those options may change at most
// the report. Where `-c` and `--format` meet, the later one decides, which is why the two orders
// have a case each. The format name is accepted both after an equals sign and as an argument of
// its own. The expansion cases give no format: each file's own version decides, even when 1.1 and
// 2.0 files follow one another in a single run.
INSTANTIATE_TEST_SUITE_P(
    Format2Jobs, CliTest,
    ::testing::Values(CliCase{"Compression",
                              {"--format=2.0", "xshisen_tile"},
                              {{"xshisen_tile.bmp", tileBmp}},
                              tileFormat2Report,
                              0,
                              {{"xshisen_tile.bmp", tileBmp}, {"xshisen_tile.qvz", tileFormat2}}},
                      CliCase{"CompressionOf256Colours",
                              {"--format", "2.0", "triplea_notfound"},
                              {{"triplea_notfound.bmp", notFoundBmp}},
                              "triplea_notfound.bmp => triplea_notfound.qvz  :   240 x 180   256 color (2.0-format)\n"
                              "===== encoding =====\n" +
                                  notFoundMarks + "\n===== verifying =====\n" + notFoundMarks + "\ncomplete.\n",
                              0,
                              {{"triplea_notfound.bmp", notFoundBmp}, {"triplea_notfound.qvz", notFoundFormat2}}},
                      // -v: the encoding progress runs straight into the completion.
                      CliCase{"CompressionUnverified",
                              {"-v", "--format=2.0", "xshisen_tile"},
                              {{"xshisen_tile.bmp", tileBmp}},
                              "xshisen_tile.bmp => xshisen_tile.qvz  :   40 x 56   16 color (2.0-format)\n"
                              "===== encoding =====\n" +
                                  tileMarks + "\ncomplete.\n",
                              0,
                              {{"xshisen_tile.bmp", tileBmp}, {"xshisen_tile.qvz", tileFormat2}}},
                      // -1..-9, -t, -l and -p concern 1.x only; -c before --format is overridden.
                      CliCase{"OneXOptionsHaveNoEffect",
                              {"-c9p", "-l", "2", "-t", "0.5", "--format=2.0", "xshisen_tile"},
                              {{"xshisen_tile.bmp", tileBmp}},
                              tileFormat2Report,
                              0,
                              {{"xshisen_tile.bmp", tileBmp}, {"xshisen_tile.qvz", tileFormat2}}},
                      // ... and -c after it writes 1.0.
                      CliCase{"DashCAfterFormat2",
                              {"--format=2.0", "-c", "xshisen_tile"},
                              {{"xshisen_tile.bmp", tileBmp}},
                              dataFile("vectors/c/xshisen_tile.compress.stderr"),
                              0,
                              {{"xshisen_tile.bmp", tileBmp},
                               {"xshisen_tile.qvz", dataFile("vectors/c/xshisen_tile.qvz")}}},
                      CliCase{"Format11IsTheDefault",
                              {"--format=1.1", "xshisen_tile"},
                              {{"xshisen_tile.bmp", tileBmp}},
                              tileCompressReport,
                              0,
                              {{"xshisen_tile.bmp", tileBmp}, {"xshisen_tile.qvz", tileQvz}}},
                      CliCase{"Expansion",
                              {"-d", "xshisen_tile"},
                              {{"xshisen_tile.qvz", tileFormat2}},
                              tileFormat2Expansion,
                              0,
                              {{"xshisen_tile.qvz", tileFormat2}, {"xshisen_tile.bmp", tileExpanded}}},
                      // -n concerns the 1.x sixteen-colour decoder only.
                      CliCase{"ExpansionGeneralOnly",
                              {"-dn", "xshisen_tile"},
                              {{"xshisen_tile.qvz", tileFormat2}},
                              tileFormat2Expansion,
                              0,
                              {{"xshisen_tile.qvz", tileFormat2}, {"xshisen_tile.bmp", tileExpanded}}},
                      CliCase{"ExpansionOf256Colours",
                              {"-d", "triplea_notfound"},
                              {{"triplea_notfound.qvz", notFoundFormat2}},
                              "triplea_notfound.qvz => triplea_notfound.bmp  :   240 x 180   256 color (2.0-format)\n" +
                                  notFoundMarks + "\ncomplete.\n",
                              0,
                              {{"triplea_notfound.qvz", notFoundFormat2},
                               {"triplea_notfound.bmp", rewrittenBmp("triplea_notfound.bmp", 256)}}},
                      // A 1.1 file and a 2.0 file in one run.
                      CliCase{"ExpansionOfBothVersions",
                              {"-d", "-o", "out", "xshisen_tile", "two"},
                              {{"xshisen_tile.qvz", tileQvz}, {"two.qvz", tileFormat2}, {"out", "<dir>"}},
                              replaceFirst(tileDecompressReport, "=> xshisen_tile.bmp", "=> out/xshisen_tile.bmp") +
                                  replaceFirst(tileFormat2Expansion, "xshisen_tile.qvz => xshisen_tile.bmp",
                                               "two.qvz => out/two.bmp"),
                              0,
                              {{"xshisen_tile.qvz", tileQvz},
                               {"two.qvz", tileFormat2},
                               {"out/xshisen_tile.bmp", tileExpanded},
                               {"out/two.bmp", tileExpanded}}}),
    cliCaseName);

}  // namespace
}  // namespace tesmar::testing
