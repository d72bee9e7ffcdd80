// Estimates the mixing weights (LambdaTable) of the image: for each match
// depth n, an expectation-maximisation fit of n + 1 weights to the pixels of
// that depth, from equal weights, until the estimated code size improves by
// less than the threshold or the pass limit is reached. Prints the report.
#pragma once

#include "common/console.h"
#include "format1/format1_sections.h"
#include "layout/pixel_records.h"
#include "parallel/ordered_chunks.h"

namespace tesmar {

// iterationLimit >= 1 passes per depth; convergenceThreshold > 0, in bytes.
// threads >= 1 share the E step of the large depth groups (1: the calling
// thread alone); the weights and the report are the same for every count.
// beforeChunk is a test hook (see parallel/ordered_chunks.h).
LambdaTable estimateLambdas(const DepthGroups& records, int colours, int iterationLimit, double convergenceThreshold,
                            int threads, Console& console, const ChunkHook& beforeChunk = nullptr);

}  // namespace tesmar
