// The E step of the weight estimation over one depth group, in the builds the
// processor may run (plain, AVX2, AVX-512). Every build forms each value as
// the same expression in the same order, so all agree to the bit; the
// agreement test runs every build the processor supports.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "format1/grid_sums.h"

namespace tesmar {

// Over count pixels of depth n (n floats f each), with t[0] = uniformTerm and
// t[i] = lambda[i] * f[i-1], s = t[0] + ... + t[n] in increasing i:
// a[i] += t[i] / s and size -= ln(s), pixel by pixel in raster order, from
// the sums given (a group in pieces, one after the other, gives the sums of
// the whole group).
using GroupAccumulator = void (*)(const float* f, size_t count, const double* lambda, double uniformTerm, double* a,
                                  double& size);
// The same pixels' sums on the grids guessed for the running sums (see
// format1/grid_sums.h): chain i <= n adds t[i] / s, chain n + 1 adds
// -ln(s). scratch holds count doubles.
using GridWriter = void (*)(const float* f, size_t count, const double* lambda, double uniformTerm,
                            const GridGuess& guess, double* scratch, GridSums& sums);

// One build, indexed by the depth n.
struct EStepKernels {
    const char* name;
    std::array<GroupAccumulator, 8> accumulate;
    std::array<GridWriter, 8> writeGrid;
};

// The fastest build this processor runs.
const EStepKernels& eStepKernelsForThisProcessor();
// Every build this processor runs, the plain one first.
std::vector<const EStepKernels*> eStepKernelsThisProcessorRuns();

}  // namespace tesmar
