// Cuts a large depth group into chunks for the ordered reduction; small
// groups and threads = 1 take the single-threaded accumulator.

#include "format1/estep_runner.h"

#include <algorithm>
#include <atomic>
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
// A bound on the pool and its ring whatever count is asked for.
constexpr int mostThreads = 64;
// Chunks back to the sums a binade guess extrapolates from.
constexpr size_t guessSpan = 8;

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
    runs_.resize(slots_ + 1);
}

double EStepRunner::accumulate(int n, const double* lambda, double uniformTerm, double* a) {
    const size_t count = records_.pixels[size_t(n)];
    const float* frequencies = records_.frequencies[size_t(n)].data();
    if (!pool_ || !inParallel(count)) return kernels_.accumulate[size_t(n)](frequencies, count, lambda, uniformTerm, a);

    const TermWriter writeTerms = kernels_.writeTerms[size_t(n)];
    const TermSummariser summariseTerms = kernels_.summariseTerms[size_t(n)];
    const size_t sums = size_t(n) + 2;  // a[0..n], then the size
    const auto pixelsOf = [count](size_t chunk) { return std::min(chunkPixels, count - chunk * chunkPixels); };
    double* const ring = terms_.data() + (64 - reinterpret_cast<uintptr_t>(terms_.data()) % 64) % 64 / sizeof(double);
    const auto slotTerms = [ring](size_t slot) { return ring + slot * chunkPixels * termsPerPixel; };
    OrderedChunks work;
    work.chunks = (count + chunkPixels - 1) / chunkPixels;
    work.slots = slots_;
    starts_.assign(work.chunks + 1, {});
    committed_.store(0);
    work.produce = [&](size_t chunk, size_t slot) {
        double* terms = slotTerms(slot);
        writeTerms(frequencies + chunk * chunkPixels * size_t(n), pixelsOf(chunk), lambda, uniformTerm, terms);
        // Each sum's binade guessed on the line through the last sums added.
        GridSum* runs = runs_[slot].data();
        const size_t known = committed_.load(std::memory_order_acquire);
        const size_t back = std::min(known, guessSpan);
        for (size_t i = 0; i < sums; ++i) {
            runs[i] = GridSum{};
            if (known == 0) continue;
            const double last = starts_[known][i];
            const double slope = (last - starts_[known - back][i]) / double(back);
            // (A late chunk, already taken from the spare, lies behind.)
            runs[i].exponent = gridExponentNear(last + slope * (double(chunk) - double(known)));
        }
        summariseTerms(terms, pixelsOf(chunk), runs);
    };
    double size = 0.0;
    for (int i = 0; i <= n; ++i) a[i] = 0.0;
    work.consume = [&](size_t chunk, size_t slot) {
        addChunkTerms(n, slotTerms(slot), pixelsOf(chunk), runs_[slot].data(), a, size);
        std::array<double, 9>& start = starts_[chunk + 1];
        for (int i = 0; i <= n; ++i) start[size_t(i)] = a[i];
        start[sums - 1] = size;
        committed_.store(chunk + 1, std::memory_order_release);
    };
    work.beforeChunk = beforeChunk_;
    runOrderedChunks(*pool_, work);
    return size;
}

}  // namespace tesmar
