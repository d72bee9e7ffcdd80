// Cuts a large depth group into chunks for the ordered reduction; small
// groups and threads = 1 take the single-threaded accumulator.

#include "format1/estep_runner.h"

#include <algorithm>

namespace tesmar {

namespace {

// Pixels per chunk: a chunk's logarithms (16 KiB) stay in the producer's
// cache, and its work (tens of microseconds) dwarfs the hand-over.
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
    : records_(records), kernels_(eStepKernelsForThisProcessor()), beforeChunk_(beforeChunk) {
    if (threads <= 1 || std::none_of(records.pixels.begin(), records.pixels.end(), inParallel)) return;
    pool_ = std::make_unique<WorkerPool>(std::min(threads, mostThreads));
    slots_ = slotsPerThread * size_t(pool_->threads());
    logs_.resize(slots_ * chunkPixels);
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

    const LogWriter writeLogs = kernels_.writeLogs[size_t(n)];
    const LoggedAccumulator accumulateLogged = kernels_.accumulateLogged[size_t(n)];
    const auto pixelsOf = [count](size_t chunk) { return std::min(chunkPixels, count - chunk * chunkPixels); };
    const auto frequenciesOf = [=](size_t chunk) { return frequencies + chunk * chunkPixels * size_t(n); };
    const auto slotLogs = [this](size_t slot) { return logs_.data() + slot * chunkPixels; };
    OrderedChunks work;
    work.chunks = (count + chunkPixels - 1) / chunkPixels;
    work.slots = slots_;
    work.produce = [&](size_t chunk, size_t slot) {
        writeLogs(frequenciesOf(chunk), pixelsOf(chunk), lambda, uniformTerm, slotLogs(slot));
    };
    work.consume = [&](size_t chunk, size_t slot) {
        accumulateLogged(frequenciesOf(chunk), pixelsOf(chunk), lambda, uniformTerm, slotLogs(slot), a, size);
    };
    work.direct = [&](size_t chunk) {
        accumulateGroup(frequenciesOf(chunk), pixelsOf(chunk), lambda, uniformTerm, a, size);
    };
    work.beforeChunk = beforeChunk_;
    runOrderedChunks(*pool_, work);
    return size;
}

}  // namespace tesmar
