// The E step's builds (plain, AVX2, AVX-512) make doubles that become stored
// weights, yet a machine only ever runs its own: here every build this
// processor supports runs on the same random records and must agree to the
// bit, and the sums made piece by piece as the parallel reduction makes
// them (grid sums on right and wrong guesses, refused ones added again pixel
// by pixel) must be the same sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "format1/estep_kernels.h"

namespace tesmar {
namespace {

uint32_t testSeed() {
    if (const char* given = std::getenv("TESMAR_SEED")) return uint32_t(std::strtoul(given, nullptr, 10));
    return std::random_device{}();
}

// Frequencies as the model pass makes them (count / total, often 0 or 1),
// with a share of tiny and arbitrary ones that stress the quotients and ln.
std::vector<float> randomFrequencies(std::mt19937& random, int n, size_t pixels) {
    std::vector<float> f(size_t(n) * pixels);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> count(0, 4000);
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    for (float& value : f) {
        switch (kind(random)) {
        case 0:
            value = 0.0f;
            break;
        case 1:
            value = 1.0f;
            break;
        case 2:
            value = any(random) * 1e-6f;
            break;
        case 3:
            value = any(random);
            break;
        default: {
            const int total = 1 + count(random);
            value = float(std::uniform_int_distribution<int>(0, total)(random)) / float(total);
        }
        }
    }
    return f;
}

// Weights summing to about 1, sometimes with a context weight of 0 (the M
// step clamps negative ones to 0).
std::vector<double> randomWeights(std::mt19937& random, int n) {
    std::uniform_real_distribution<double> any(0.0, 1.0);
    std::vector<double> w(size_t(n) + 1);
    double sum = 0.0;
    for (double& value : w) sum += value = any(random);
    for (int i = 1; i <= n; ++i) {
        if (any(random) < 0.1) w[size_t(i)] = 0.0;
    }
    for (double& value : w) value /= sum;
    return w;
}

uint64_t bits(double value) { return std::bit_cast<uint64_t>(value); }

TEST(EStepBuilds, EveryBuildThisProcessorRunsAgreesToTheBit) {
    const uint32_t seed = testSeed();
    std::cout << "seed " << seed << " (TESMAR_SEED=" << seed << " repeats this run)\n";
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);

    const std::vector<const EStepKernels*> builds = eStepKernelsThisProcessorRuns();
    ASSERT_STREQ(builds.front()->name, "plain");
    const size_t groupSizes[] = {0, 1, 2, 3, 7, 8, 9, 1000, 2048, 2049, 6151};
    const int colourCounts[] = {16, 256};
    size_t records = 0;
    size_t values = 0;
    size_t taken = 0;  // pieces added by their grid sums
    for (int n = 0; n < 8; ++n) {
        for (const size_t pixels : groupSizes) {
            for (const int colours : colourCounts) {
                SCOPED_TRACE(::testing::Message()
                             << "depth " << n << ", " << pixels << " pixels, " << colours << " colours");
                const std::vector<float> f = randomFrequencies(random, n, pixels);
                const std::vector<double> lambda = randomWeights(random, n);
                const double uniformTerm = lambda[0] * (1.0 / double(colours));

                // The plain build's sums are the reference.
                double expectedSums[8] = {};
                double expectedSize = 0.0;
                builds.front()->accumulate[size_t(n)](f.data(), pixels, lambda.data(), uniformTerm, expectedSums,
                                                      expectedSize);
                for (const EStepKernels* build : builds) {
                    SCOPED_TRACE(build->name);
                    double sums[8] = {};
                    double size = 0.0;
                    build->accumulate[size_t(n)](f.data(), pixels, lambda.data(), uniformTerm, sums, size);
                    EXPECT_EQ(bits(size), bits(expectedSize));
                    for (int i = 0; i <= n; ++i) EXPECT_EQ(bits(sums[i]), bits(expectedSums[i])) << "a[" << i << "]";

                    // In uneven pieces as the chunks of a reduction come:
                    // each piece's grid sums on a guess from the sums so
                    // far (every third guess from a tenth of them, which
                    // the grid must refuse unless it finds the same
                    // binade), or the piece accumulated directly.
                    double added[8] = {};
                    double addedSize = 0.0;
                    double* chains[mostGridChains];
                    for (int i = 0; i <= n; ++i) chains[i] = &added[i];
                    chains[n + 1] = &addedSize;
                    std::vector<double> scratch;
                    for (size_t start = 0, k = 0; start < pixels; ++k) {
                        const size_t count = std::min(pixels - start, size_t(1 + start % 997));
                        const float* from = f.data() + start * size_t(n);
                        start += count;
                        if (k % 5 == 4) {
                            build->accumulate[size_t(n)](from, count, lambda.data(), uniformTerm, added, addedSize);
                            continue;
                        }
                        double expected[mostGridChains];
                        for (int c = 0; c < n + 2; ++c) expected[c] = *chains[c] * (k % 3 == 2 ? 0.1 : 1.0);
                        const GridGuess guess = guessGrid(expected, n + 2);
                        GridSums piece;
                        scratch.resize(count);
                        build->writeGrid[size_t(n)](from, count, lambda.data(), uniformTerm, guess, scratch.data(),
                                                    piece);
                        GridSums plain;
                        builds.front()->writeGrid[size_t(n)](from, count, lambda.data(), uniformTerm, guess,
                                                             scratch.data(), plain);
                        for (int c = 0; c < n + 2; ++c) {
                            ASSERT_EQ(bits(piece.units[size_t(c)]), bits(plain.units[size_t(c)])) << "chain " << c;
                            ASSERT_EQ(bits(piece.oddUnits[size_t(c)]), bits(plain.oddUnits[size_t(c)]))
                                << "chain " << c;
                            ASSERT_EQ(bits(piece.largest[size_t(c)]), bits(plain.largest[size_t(c)])) << "chain " << c;
                        }
                        ASSERT_EQ(piece.spoilt, plain.spoilt);
                        if (addGridSums(piece, guess, n + 2, chains)) {
                            ++taken;
                        } else {
                            build->accumulate[size_t(n)](from, count, lambda.data(), uniformTerm, added, addedSize);
                        }
                    }
                    EXPECT_EQ(bits(addedSize), bits(expectedSize));
                    for (int i = 0; i <= n; ++i) EXPECT_EQ(bits(added[i]), bits(expectedSums[i])) << "a[" << i << "]";
                    values += 2 * (size_t(n) + 2);
                }
                records += pixels;
            }
        }
    }
    std::string names;
    for (const EStepKernels* build : builds) names += std::string(names.empty() ? "" : ", ") + build->name;
    std::cout << records << " records, " << values << " values compared, " << taken
              << " pieces added by grid sums; builds run: " << names << "\n";
    EXPECT_GT(taken, records / 2000) << "the grid sums were hardly ever taken";
    RecordProperty("builds", names);
}

}  // namespace
}  // namespace tesmar
