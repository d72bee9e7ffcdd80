// Cuts a large depth group into chunks for the ordered reduction; small
// groups and threads = 1 take the single-threaded accumulator.

#include "format1/estep_runner.h"

#include <algorithm>

namespace tesmar {

namespace {

// Pixels per chunk: a chunk's work (tens of microseconds) dwarfs the
// hand-over, and a chunk that crosses a binade, added again by the caller,
// costs little.
constexpr size_t chunkPixels = 2048;
// Below this a group is done before threads would have taken their share.
constexpr size_t parallelGroupPixels = 32768;
// Chunks in flight per thread: room for a thread to run ahead while the
// chunk the caller waits for is still being computed.
constexpr size_t slotsPerThread = 4;
// A bound on the pool and its ring whatever count is asked for.
constexpr int mostThreads = 64;

bool inParallel(size_t pixels) { return pixels >= parallelGroupPixels; }

}  // namespace

EStepRunner::EStepRunner(const DepthGroups& records, int threads, const ChunkHook& beforeChunk)
    : records_(records),
      kernels_(eStepKernelsForThisProcessor()),
      beforeChunk_(beforeChunk),
      publishedSums_(new std::atomic<double>[mostGridChains]) {
    if (threads <= 1 || std::none_of(records.pixels.begin(), records.pixels.end(), inParallel)) return;
    pool_ = std::make_unique<WorkerPool>(std::min(threads, mostThreads));
    slots_ = slotsPerThread * size_t(pool_->threads());
    ring_.resize(slots_);
    scratch_.resize(slots_ * chunkPixels);
}

double EStepRunner::accumulate(int n, const double* lambda, double uniformTerm, double* a) {
    const size_t count = records_.pixels[size_t(n)];
    const float* frequencies = records_.frequencies[size_t(n)].data();
    const GroupAccumulator accumulateGroup = kernels_.accumulate[size_t(n)];
    double size = 0.0;
    for (int i = 0; i <= n; ++i) a[i] = 0.0;
    if (!pool_ || !inParallel(count)) {
        accumulateGroup(frequencies, count, lambda, uniformTerm, a, size);
        return size;
    }

    const int chains = n + 2;
    double* sums[mostGridChains];
    for (int i = 0; i <= n; ++i) sums[i] = &a[i];
    sums[n + 1] = &size;
    const auto publish = [&](size_t chunks) {
        for (int c = 0; c < chains; ++c) publishedSums_[size_t(c)].store(*sums[c], std::memory_order_relaxed);
        published_.store(chunks, std::memory_order_release);
    };
    publish(0);

    const size_t chunkCount = (count + chunkPixels - 1) / chunkPixels;
    const std::vector<double>& lastPass = lastPass_[size_t(n)];
    std::vector<double>& thisPass = thisPass_[size_t(n)];
    thisPass.resize(chunkCount * size_t(chains));
    const auto record = [&](size_t chunk) {
        for (int c = 0; c < chains; ++c) thisPass[chunk * size_t(chains) + size_t(c)] = *sums[c];
    };
    // The sums expected at a chunk's start: the last pass's there, scaled by
    // how the caller's latest compare with the last pass's at that point;
    // in a first pass, the caller's latest in proportion to the pixels.
    const auto expectedAt = [&](size_t chunk, double* expected) {
        const size_t done = published_.load(std::memory_order_acquire);
        for (int c = 0; c < chains; ++c) {
            const size_t i = size_t(c);
            const double latest = publishedSums_[i].load(std::memory_order_relaxed);
            if (lastPass.empty()) {
                expected[c] = done > 0 ? latest * double(chunk) / double(done) : 0.0;
                continue;
            }
            const double before = lastPass[chunk * size_t(chains) + i];
            const double then = done > 0 && done < chunkCount ? lastPass[done * size_t(chains) + i] : 0.0;
            expected[c] = then > 0.0 ? before * (latest / then) : before;
        }
    };

    const GridWriter writeGrid = kernels_.writeGrid[size_t(n)];
    const auto pixelsOf = [count](size_t chunk) { return std::min(chunkPixels, count - chunk * chunkPixels); };
    const auto frequenciesOf = [=](size_t chunk) { return frequencies + chunk * chunkPixels * size_t(n); };
    OrderedChunks work;
    work.chunks = chunkCount;
    work.slots = slots_;
    work.produce = [&](size_t chunk, size_t slot) {
        double expected[mostGridChains];
        expectedAt(chunk, expected);
        ChunkSums& out = ring_[slot];
        out.guess = guessGrid(expected, chains);
        writeGrid(frequenciesOf(chunk), pixelsOf(chunk), lambda, uniformTerm, out.guess,
                  scratch_.data() + slot * chunkPixels, out.sums);
    };
    work.consume = [&](size_t chunk, size_t slot) {
        const ChunkSums& in = ring_[slot];
        record(chunk);
        if (!addGridSums(in.sums, in.guess, chains, sums))
            accumulateGroup(frequenciesOf(chunk), pixelsOf(chunk), lambda, uniformTerm, a, size);
        publish(chunk + 1);
    };
    work.direct = [&](size_t chunk) {
        record(chunk);
        accumulateGroup(frequenciesOf(chunk), pixelsOf(chunk), lambda, uniformTerm, a, size);
        publish(chunk + 1);
    };
    work.beforeChunk = beforeChunk_;
    runOrderedChunks(*pool_, work);
    std::swap(lastPass_[size_t(n)], thisPass);
    return size;
}

}  // namespace tesmar
