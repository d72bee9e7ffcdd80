// Several runs in one directory at once, and a directory prepared by someone
// else: each compression has its own temporary file, created exclusively, so
// runs never meet and a planted link is never followed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/listing.h"
#include "support/run_binary.h"
#include "support/test_data.h"

namespace tesmar::testing {
namespace {

// Four compressions and four expansions, of different files.
const std::vector<std::string> compressed = {"triplea_notfound", "frozenbubble_hover", "jumpnbump_topsy",
                                             "freedoom1_help1"};
const std::vector<std::string> expanded = {"xshisen_tile", "freeciv_chiefs", "frozenbubble_highlight",
                                           "freeciv_isotiles"};

void prepare(const TempDirectory& dir) {
    for (const std::string& name : compressed)
        writeFile(dir.file(name + ".bmp"), dataFile("corpus/images/" + name + ".bmp"));
    for (const std::string& name : expanded)
        writeFile(dir.file(name + ".qvz"), dataFile("vectors/default/" + name + ".qvz"));
}

std::vector<std::vector<std::string>> jobs() {
    std::vector<std::vector<std::string>> all;
    for (const std::string& name : compressed) all.push_back({name + ".bmp"});
    for (const std::string& name : expanded) all.push_back({"-d", name + ".qvz"});
    return all;
}

TEST(Concurrency, EightRunsInOneDirectoryGiveTheFilesOfOneAtATime) {
    TempDirectory alone;
    prepare(alone);
    for (const auto& args : jobs()) ASSERT_TRUE(runBinary(alone.path(), args).exitedWith(0)) << args.back();

    TempDirectory together;
    prepare(together);
    const auto all = jobs();
    std::vector<BinaryRun> results(all.size());
    std::vector<std::thread> runs;
    for (size_t i = 0; i < all.size(); ++i) {
        runs.emplace_back([&, i] { results[i] = runBinary(together.path(), all[i]); });
    }
    for (std::thread& run : runs) run.join();

    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(results[i].exitedWith(0)) << all[i].back() << ": " << ::testing::PrintToString(results[i]);
    }
    EXPECT_EQ(listing(together.path()), listing(alone.path()));
}

// Eight runs writing one output name at once: each stages its own file and
// verifies what it wrote, so with -f every run succeeds and the name holds
// one complete file; without -f one run takes the name and the others are
// refused, deleting nothing of it.
TEST(Concurrency, EightRunsToOneOutputNameLeaveOneCompleteFile) {
    const std::string image = dataFile("corpus/images/xshisen_tile.bmp");
    const std::string expected = dataFile("vectors/default/xshisen_tile.qvz");
    for (const bool overwrite : {true, false}) {
        TempDirectory dir;
        writeFile(dir.file("x.bmp"), image);
        std::vector<BinaryRun> results(8);
        std::vector<std::thread> runs;
        const std::vector<std::string> args =
            overwrite ? std::vector<std::string>{"-f", "x.bmp"} : std::vector<std::string>{"x.bmp"};
        for (size_t i = 0; i < results.size(); ++i) {
            runs.emplace_back([&, i] { results[i] = runBinary(dir.path(), args); });
        }
        for (std::thread& run : runs) run.join();

        int succeeded = 0;
        for (const BinaryRun& result : results) {
            if (result.exitedWith(0)) {
                ++succeeded;
            } else {
                EXPECT_TRUE(result.exitedWith(9)) << ::testing::PrintToString(result);
                EXPECT_TRUE(result.standardError.ends_with("QVZ file x.qvz already exist.\n")) << result.standardError;
            }
        }
        EXPECT_EQ(succeeded, overwrite ? 8 : 1) << (overwrite ? "with -f" : "without -f");
        EXPECT_EQ(listing(dir.path()), (Listing{{"x.bmp", image}, {"x.qvz", expected}}));
    }
}

// Links under the temporary file's old fixed name and under its pattern point
// at a victim file and at a name that does not exist yet; the compression
// succeeds, writes through none of them and leaves them all as they were.
TEST(Concurrency, PlantedLinksAtTheTemporaryNameAreNeverFollowed) {
    TempDirectory dir;
    const std::string image = dataFile("corpus/images/xshisen_tile.bmp");
    writeFile(dir.file("x.bmp"), image);
    writeFile(dir.file("victim"), "precious");
    const char* planted[] = {"qv)temp(.tmp", "qv)temp(XXXXXX.tmp", "qv)temp(000000.tmp", "qv)temp(aaaaaa.tmp"};
    for (const char* name : planted) std::filesystem::create_symlink("victim", dir.path() / name);
    std::filesystem::create_symlink("created-through-link", dir.path() / "qv)temp(zzzzzz.tmp");
    const auto before = listing(dir.path());

    const BinaryRun result = runBinary(dir.path(), {"x.bmp"});

    ASSERT_TRUE(result.exitedWith(0)) << ::testing::PrintToString(result);
    auto after = listing(dir.path());
    EXPECT_EQ(after.erase("x.qvz"), 1u);
    EXPECT_EQ(after, before);
    EXPECT_EQ(readFile(dir.file("x.qvz")), dataFile("vectors/default/xshisen_tile.qvz"));
}

}  // namespace
}  // namespace tesmar::testing
