// The BMP suite, the public images and the reference vectors in tests/data
// are copies from the shared corpus. Where that corpus is beside the checkout
// (../shared; optional), every file of it must have an identical copy here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_data.h"

namespace tesmar::testing {
namespace {

TEST(TestData, CopiesEqualTheSharedCorpus) {
    const std::filesystem::path shared = TESMAR_SHARED_SOURCE_DIR;
    if (!std::filesystem::is_directory(shared)) {
        GTEST_SKIP() << "no shared corpus at " << shared << "; the tests read their copies in tests/data";
    }
    size_t compared = 0;
    for (const char* folder : {"corpus/bmpsuite", "corpus/images", "corpus/originals", "corpus/animated", "vectors"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(shared / folder)) {
            if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
            const std::string relative = std::filesystem::relative(entry.path(), shared).string();
            EXPECT_TRUE(dataFile(relative) == readFile(entry.path().string())) << relative << " differs or is missing";
            ++compared;
        }
    }
    EXPECT_GT(compared, 0u);
}

}  // namespace
}  // namespace tesmar::testing
