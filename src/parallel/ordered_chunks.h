// A parallel map with an ordered reduction: worker threads compute chunks'
// results into a ring of slots, and the calling thread takes every chunk in
// increasing order, so a sum over the chunks is formed exactly as one thread
// would form it. The caller never waits: a chunk that is not ready when its
// turn comes it computes ahead for the workers or takes itself, so a run is
// never slower than the caller alone, however little processor time the
// workers get. What the caller makes of a chunk must not depend on which
// thread computed it, or when.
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
    size_t slots = 1;  // the ring; chunk c uses slot c % slots
    // Fills the slot with the chunk's results; any thread. A chunk may be
    // computed and never consumed (the caller took it itself).
    std::function<void(size_t chunk, size_t slot)> produce;
    // Takes the slot's results; the caller, chunk 0, 1, 2, ... in turn,
    // except for the chunks it takes directly.
    std::function<void(size_t chunk, size_t slot)> consume;
    // What produce and then consume would do, on the caller, without a slot.
    std::function<void(size_t chunk)> direct;
    ChunkHook beforeChunk;  // optional
};

// Returns when every chunk is taken and no worker is inside produce. If
// produce, consume, direct or the hook throws, no further chunk starts, and
// once every thread has stopped the first exception is thrown again here.
void runOrderedChunks(WorkerPool& pool, const OrderedChunks& work);

}  // namespace tesmar
