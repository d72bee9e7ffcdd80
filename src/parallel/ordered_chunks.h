// A parallel map with an ordered reduction: any thread of a pool computes a
// chunk's results into a ring of slots, and the results are taken in
// increasing chunk order, one thread at a time, so a sum over the chunks is
// formed exactly as one thread would form it. What consume makes of a chunk must not depend on
// which thread computed it, or when.
#pragma once

#include <cstddef>
#include <functional>

#include "parallel/worker_pool.h"

namespace tesmar {

// Called by a thread (0 = the caller) just before it computes a chunk; tests
// delay or fail chosen chunks there.
using ChunkHook = std::function<void(int thread, size_t chunk)>;

struct OrderedChunks {
    size_t chunks = 0;
    size_t slots = 1;  // the ring; chunk c uses slot c % slots, or slot slots (the caller's spare)
    // Fills the slot with the chunk's results; any thread. A chunk may be
    // computed twice (a late one again by the caller).
    std::function<void(size_t chunk, size_t slot)> produce;
    // Takes the slot's results; chunk 0, 1, 2, ... in turn, on one thread
    // at a time (any of them).
    std::function<void(size_t chunk, size_t slot)> consume;
    ChunkHook beforeChunk;  // optional
};

// Returns when every chunk is consumed. If produce, consume or the hook
// throws, no further chunk starts, and once every thread has stopped the
// first exception is thrown again here.
void runOrderedChunks(WorkerPool& pool, const OrderedChunks& work);

}  // namespace tesmar
