// Runs the E step of the weight estimation depth group by depth group, on
// several threads where a group is large enough to pay for them. The sums
// come out bit-identical to one thread's: the threads add up chunks of
// pixels on the grids of the binades they guess the running sums are in
// (format1/grid_sums.h), and the calling thread adds the chunks' sums in
// raster order, or adds a chunk pixel by pixel where a guess failed or the
// chunk is not ready. Only a chunk's few sums pass between threads, and the
// caller's share of the work is a few additions a chunk.
#pragma once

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
    // A slot of the ring: one chunk's sums and the guess they were made on.
    struct ChunkSums {
        GridGuess guess;
        GridSums sums;
    };

    const DepthGroups& records_;
    const EStepKernels& kernels_;
    ChunkHook beforeChunk_;
    std::unique_ptr<WorkerPool> pool_;  // only if some group is parallel
    size_t slots_ = 0;
    std::vector<ChunkSums> ring_;
    std::vector<double> scratch_;  // chunkPixels doubles a slot
    // The caller's running sums after `published_` chunks, for the threads'
    // guesses: read while the caller goes on, so only ever a guess.
    std::atomic<size_t> published_{0};
    std::unique_ptr<std::atomic<double>[]> publishedSums_;
    // Each depth's sums at the start of every chunk, in its last pass and in
    // the pass under way (empty: no pass yet), for the next pass's guesses.
    std::array<std::vector<double>, 8> lastPass_;
    std::array<std::vector<double>, 8> thisPass_;
};

}  // namespace tesmar
