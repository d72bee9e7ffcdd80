// The reference vectors: QVZ files and console output written by an
// independent implementation for the corpus images. Each case compresses the
// image with the binary exactly as the vector was made, with 1, 2, 3, 8 and 16
// threads (the same bytes and report for every count), then expands the result.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "driver/temp_directory.h"
#include "support/listing.h"
#include "support/run_binary.h"

namespace tesmar {
namespace {

using testing::readFile;
using testing::runBinary;
using testing::TempDirectory;
using testing::writeFile;

const std::string vectorDir = TESMAR_TEST_DATA_DIR "/vectors/";
const std::string imageDir = TESMAR_TEST_DATA_DIR "/corpus/images/";

struct VectorCase {
    std::string folder;  // the vector folder, named after its options
    std::string image;   // base name of the corpus image
};

void PrintTo(const VectorCase& c, std::ostream* out) { *out << c.folder << "/" << c.image; }

std::vector<std::string> optionsOf(const std::string& folder) {
    if (folder == "c") return {"-c"};
    if (folder == "p") return {"-p"};
    if (folder == "l1") return {"-1"};
    if (folder == "l3t") return {"-l", "3", "-t", "0.5"};
    return {};
}

const std::vector<std::string> allImages = {
    "angband_tiles",          "freeciv_chiefs",     "freeciv_isotiles", "freeciv_roads",    "freedoom1_help1",
    "frozenbubble_highlight", "frozenbubble_hover", "jumpnbump_topsy",  "triplea_notfound", "xshisen_tile"};

std::vector<VectorCase> allVectors() {
    std::vector<VectorCase> cases;
    for (const std::string& image : allImages) cases.push_back({"default", image});
    for (const std::string& image : allImages) cases.push_back({"c", image});
    cases.push_back({"p", "xshisen_tile"});
    cases.push_back({"p", "freeciv_chiefs"});
    cases.push_back({"l1", "frozenbubble_hover"});
    cases.push_back({"l3t", "triplea_notfound"});
    return cases;
}

class ReferenceVector : public ::testing::TestWithParam<std::tuple<VectorCase, int>> {};

TEST_P(ReferenceVector, CompressesToTheVectorAndExpandsToTheSource) {
    const auto& [c, threads] = GetParam();
    const std::string prefix = vectorDir + c.folder + "/" + c.image;
    const std::string bmpName = c.image + ".bmp";
    const std::string qvzName = c.image + ".qvz";
    const std::string source = readFile(imageDir + bmpName);
    ASSERT_GT(source.size(), 54u) << "missing corpus image " << bmpName;
    TempDirectory dir;
    writeFile(dir.file(bmpName), source);

    std::vector<std::string> args = optionsOf(c.folder);
    args.push_back("--threads=" + std::to_string(threads));
    args.push_back(bmpName);
    const testing::BinaryRun compressed = runBinary(dir.path().string(), args);
    EXPECT_EQ(compressed.exitCode(), 0);
    EXPECT_EQ(compressed.standardError, readFile(prefix + ".compress.stderr"));
    // The source and the output, and no temporary record file.
    EXPECT_EQ(testing::listing(dir.path()),
              (testing::Listing{{bmpName, source}, {qvzName, readFile(prefix + ".qvz")}}));

    std::filesystem::rename(dir.file(bmpName), dir.file("source.bmp"));
    const testing::BinaryRun expanded = runBinary(dir.path().string(), {"-d", qvzName});
    EXPECT_EQ(expanded.exitCode(), 0);
    EXPECT_EQ(expanded.standardError, readFile(prefix + ".expand.stderr"));
    // The corpus images have a 40-byte header and full colour tables, so
    // everything after the 54 header bytes must come back unchanged.
    const std::string output = readFile(dir.file(bmpName));
    ASSERT_EQ(output.size(), source.size());
    EXPECT_TRUE(output.compare(54, std::string::npos, source, 54) == 0) << "colour table or rows differ";
}

INSTANTIATE_TEST_SUITE_P(Vectors, ReferenceVector,
                         ::testing::Combine(::testing::ValuesIn(allVectors()), ::testing::Values(1, 2, 3, 8, 16)),
                         [](const ::testing::TestParamInfo<std::tuple<VectorCase, int>>& run) {
                             const VectorCase& c = std::get<0>(run.param);
                             return c.folder + "_" + c.image + "_threads" + std::to_string(std::get<1>(run.param));
                         });

// A vector added to tests/data/vectors must get a case above.
TEST(ReferenceVectors, EveryVectorHasACase) {
    std::set<std::string> listed;
    for (const VectorCase& c : allVectors()) listed.insert(c.folder + "/" + c.image + ".qvz");
    size_t found = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(vectorDir)) {
        if (entry.path().extension() != ".qvz") continue;
        ++found;
        const std::string relative = std::filesystem::relative(entry.path(), vectorDir).string();
        EXPECT_TRUE(listed.count(relative)) << relative << " has no case";
    }
    EXPECT_EQ(found, listed.size());
}

}  // namespace
}  // namespace tesmar
