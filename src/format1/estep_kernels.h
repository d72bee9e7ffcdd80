// The E step of the weight estimation over one depth group, in the builds the
// processor may run (plain, AVX2, AVX-512). Every build forms each value as
// the same expression in the same order, so all agree to the bit; the
// agreement test runs every build the processor supports.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace tesmar {

// Over count pixels of depth n (n floats f each), with t[0] = uniformTerm and
// t[i] = lambda[i] * f[i-1], s = t[0] + ... + t[n] in increasing i:
// a[i] += t[i] / s and size -= ln(s), pixel by pixel in raster order, from
// the sums given (a group in pieces, one after the other, gives the sums of
// the whole group).
using GroupAccumulator = void (*)(const float* f, size_t count, const double* lambda, double uniformTerm, double* a,
                                  double& size);
// The same pixels' ln(s), count doubles: the one costly term of a pixel,
// for the accumulator below on another thread.
using LogWriter = void (*)(const float* f, size_t count, const double* lambda, double uniformTerm, double* logs);
// The accumulator with each ln(s) taken from logs (as written above)
// instead of computed: the same sums.
using LoggedAccumulator = void (*)(const float* f, size_t count, const double* lambda, double uniformTerm,
                                   const double* logs, double* a, double& size);

// One build, indexed by the depth n.
struct EStepKernels {
    const char* name;
    std::array<GroupAccumulator, 8> accumulate;
    std::array<LogWriter, 8> writeLogs;
    std::array<LoggedAccumulator, 8> accumulateLogged;
};

// The fastest build this processor runs.
const EStepKernels& eStepKernelsForThisProcessor();
// Every build this processor runs, the plain one first.
std::vector<const EStepKernels*> eStepKernelsThisProcessorRuns();

}  // namespace tesmar
