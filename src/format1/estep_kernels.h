// The E step of the weight estimation over one depth group, in the builds the
// processor may run (plain, AVX2, AVX-512). Every build forms each value as
// the same expression in the same order, so all agree to the bit; the
// agreement test runs every build the processor supports.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "format1/grid_sum.h"

namespace tesmar {

// Over count pixels of depth n (n floats f each), with t[0] = uniformTerm and
// t[i] = lambda[i] * f[i-1], s = t[0] + ... + t[n] in increasing i:
// a[i] = sum of t[i] / s in raster order; returns the sum of -ln(s).
using GroupAccumulator = double (*)(const float* f, size_t count, const double* lambda, double uniformTerm, double* a);
// The same pixels' terms for an ordered reduction elsewhere, (n + 2) * count
// doubles: t[0] / s ... t[n] / s of each pixel in turn, then the count ln(s).
// (A pixel's n + 1 quotients side by side keep the stores aligned at n = 7.)
using TermWriter = void (*)(const float* f, size_t count, const double* lambda, double uniformTerm, double* terms);
// What count pixels' terms add to the n + 2 running sums (a[0..n], then the
// size, which takes -ln(s)) in grid units of each sum's guessed binade: runs
// come with their exponent set and get the rest (grid_sum.h).
using TermSummariser = void (*)(const double* terms, size_t count, GridSum* runs);

// Adds a chunk's terms (as written above) to a[0..n] and subtracts their
// ln(s) from size, exactly as the accumulator would have: by a sum's grid
// run where it holds, else term by term in raster order.
void addChunkTerms(int n, const double* terms, size_t count, const GridSum* runs, double* a, double& size);

// One build, indexed by the depth n.
struct EStepKernels {
    const char* name;
    std::array<GroupAccumulator, 8> accumulate;
    std::array<TermWriter, 8> writeTerms;
    std::array<TermSummariser, 8> summariseTerms;
};

// The fastest build this processor runs.
const EStepKernels& eStepKernelsForThisProcessor();
// Every build this processor runs, the plain one first.
std::vector<const EStepKernels*> eStepKernelsThisProcessorRuns();

}  // namespace tesmar
