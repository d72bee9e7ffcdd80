// Cuts a large depth group into chunks for the ordered reduction; small
// groups and threads = 1 take the single-threaded accumulator.

#include "compress/estep_runner.h"

#include <algorithm>
#include <cstdint>

namespace tesmar {

namespace {

// Pixels per chunk: a chunk's terms (at most 9 doubles a pixel, 144 KiB)
// stay in the producer's cache, and its work (tens of microseconds) dwarfs
// the hand-over.
constexpr size_t chunkPixels = 2048;
// Below this a group is done before threads would have taken their share.
constexpr size_t parallelGroupPixels = 32768;
// Chunks in flight per thread: room for a thread to run ahead while the
// chunk the caller waits for is still being computed.
constexpr size_t slotsPerThread = 4;
constexpr size_t termsPerPixel = 9;  // n + 2 at the deepest n = 7
// More threads only wait for the one that adds the terms.
constexpr int mostThreads = 64;

bool inParallel(size_t pixels) { return pixels >= parallelGroupPixels; }

}  // namespace

EStepRunner::EStepRunner(const DepthGroups& records, int threads, const ChunkHook& beforeChunk)
    : records_(records), kernels_(eStepKernelsForThisProcessor()), beforeChunk_(beforeChunk) {
    if (threads <= 1 || std::none_of(records.pixels.begin(), records.pixels.end(), inParallel)) return;
    pool_ = std::make_unique<WorkerPool>(std::min(threads, mostThreads));
    slots_ = slotsPerThread * size_t(pool_->threads());
    // Slots on cache-line boundaries (a slot is a multiple of 64 bytes), so
    // that a pixel's eight quotients at n = 7 are one aligned store.
    terms_.resize((slots_ + 1) * chunkPixels * termsPerPixel + 8);  // + the caller's spare
}

double EStepRunner::accumulate(int n, const double* lambda, double uniformTerm, double* a) {
    const size_t count = records_.pixels[size_t(n)];
    const float* frequencies = records_.frequencies[size_t(n)].data();
    if (!pool_ || !inParallel(count)) return kernels_.accumulate[size_t(n)](frequencies, count, lambda, uniformTerm, a);

    const TermWriter writeTerms = kernels_.writeTerms[size_t(n)];
    const TermAdder addTerms = kernels_.addTerms[size_t(n)];
    for (int i = 0; i <= n; ++i) a[i] = 0.0;
    double size = 0.0;
    const auto pixelsOf = [count](size_t chunk) { return std::min(chunkPixels, count - chunk * chunkPixels); };
    double* const ring = terms_.data() + (64 - reinterpret_cast<uintptr_t>(terms_.data()) % 64) % 64 / sizeof(double);
    const auto slotTerms = [ring](size_t slot) { return ring + slot * chunkPixels * termsPerPixel; };
    OrderedChunks work;
    work.chunks = (count + chunkPixels - 1) / chunkPixels;
    work.slots = slots_;
    work.produce = [&](size_t chunk, size_t slot) {
        writeTerms(frequencies + chunk * chunkPixels * size_t(n), pixelsOf(chunk), lambda, uniformTerm,
                   slotTerms(slot));
    };
    work.consume = [&](size_t chunk, size_t slot) { addTerms(slotTerms(slot), pixelsOf(chunk), a, size); };
    work.beforeChunk = beforeChunk_;
    runOrderedChunks(*pool_, work);
    return size;
}

}  // namespace tesmar
