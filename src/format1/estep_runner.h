// Runs the E step of the weight estimation depth group by depth group, on
// several threads where a group is large enough to pay for them. The sums
// come out bit-identical to one thread's: the threads compute each pixel's
// logarithm (most of a pixel's work), and the calling thread forms the sums
// with them chunk by chunk in raster order, or computes a chunk itself whose
// logarithms are not ready. Only the logarithms pass between threads: eight
// bytes a pixel, where a pixel's every term would be up to 72 bytes, whose
// transfer from the other processors' caches held the caller up longer than
// computing the quotients again.
#pragma once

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
    std::vector<double> logs_;  // the ring: slots_ chunks of logarithms
};

}  // namespace tesmar
