// Runs the E step of the weight estimation depth group by depth group, on
// several threads where a group is large enough to pay for them. The sums
// come out bit-identical to one thread's: the threads compute each pixel's
// terms and what a chunk of them adds to each sum in grid units, and the
// calling thread adds the chunks in raster order, term by term wherever the
// grid shortcut does not hold.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "format1/estep_kernels.h"
#include "layout/pixel_records.h"
#include "parallel/ordered_chunks.h"
#include "parallel/worker_pool.h"

namespace tesmar {

class EStepRunner {
public:
    // threads >= 1, the caller counted; 1 runs every group on the caller
    // alone. beforeChunk is the test hook of the ordered reduction.
    EStepRunner(const DepthGroups& records, int threads, const ChunkHook& beforeChunk);

    // Over the pixels of depth n: a[i] = sum of t[i] / s, returns the sum of
    // -ln(s) (the accumulator's contract in estep_kernels.h).
    double accumulate(int n, const double* lambda, double uniformTerm, double* a);

private:
    const DepthGroups& records_;
    const EStepKernels& kernels_;
    ChunkHook beforeChunk_;
    std::unique_ptr<WorkerPool> pool_;  // only if some group is parallel
    size_t slots_ = 0;
    std::vector<double> terms_;                 // the ring: slots_ chunks of terms
    std::vector<std::array<GridSum, 9>> runs_;  // each slot's grid sums (n + 2 used)
    // The n + 2 sums before each chunk, as far as the caller has added
    // (committed_ chunks): what producers guess a chunk's binades from.
    std::vector<std::array<double, 9>> starts_;
    std::atomic<size_t> committed_{0};
};

}  // namespace tesmar
