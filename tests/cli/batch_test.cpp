// Runs of several files: a name that cannot be opened is reported and the
// run goes on; with --keep-going a failed job is named too and the run goes
// on, ending with the code of its first failure.
#include <gtest/gtest.h>

#include <string>

#include "support/cli_case.h"
#include "support/test_data.h"
#include "support/tile_files.h"

namespace tesmar::testing {
namespace {

INSTANTIATE_TEST_SUITE_P(
    KeepGoing, CliTest,
    ::testing::Values(
        CliCase{"EveryFailureIsNamedAndTheRestIsDone",
                {"--keep-going", "bad", "missing", "xshisen_tile"},
                {{"bad.bmp", "BM?"}, {"xshisen_tile.bmp", tileBmp}},
                "invalid BMP file.\n"
                "bad.bmp: not done; going on with the next file.\n"
                "BMP file missing.bmp cannot open.\n" +
                    tileCompressReport,
                9,
                {{"bad.bmp", "BM?"}, {"xshisen_tile.bmp", tileBmp}, {"xshisen_tile.qvz", tileQvz}}},
        // No magic (code 2), then a stream cut short (code 3): the run ends
        // with the first.
        CliCase{"ExitCodeIsTheFirstFailures",
                {"-d", "--keep-going", "nomagic", "xshisen_tile", "cut"},
                {{"nomagic.qvz", "Xv"}, {"xshisen_tile.qvz", tileQvz}, {"cut.qvz", tileQvz.substr(0, 40)}},
                "nomagic.qvz => nomagic.bmp  :   invalid QVZ file.\n"
                "nomagic.qvz: not done; going on with the next file.\n" +
                    tileDecompressReport +
                    "cut.qvz => cut.bmp  :   40 x 56   16 color (1.1-format)\n"
                    "invalid QVZ file.\n"
                    "cut.qvz: not done; going on with the next file.\n",
                2,
                {{"nomagic.qvz", "Xv"},
                 {"xshisen_tile.qvz", tileQvz},
                 {"xshisen_tile.bmp", tileExpanded},
                 {"cut.qvz", tileQvz.substr(0, 40)}}},
        // When no name can be opened the run fails as it always has: the
        // not-found message alone.
        CliCase{"NoNameCanBeOpened", {"--keep-going", "a", "b"}, {}, "input BMP file not found.\n", 9, {}}),
    cliCaseName);

}  // namespace
}  // namespace tesmar::testing
