// What a compression job may be told.
#pragma once

#include <cstddef>

#include "model/context_store.h"

namespace tesmar {

struct CompressOptions {
    bool legacyFormat = false;      // -c: write format 1.0
    bool storeRawPalette = false;   // -p
    bool skipVerification = false;  // -v
    int iterationLimit = 2147483647;    // passes per match depth of the weight estimation
    double convergenceThreshold = 2.0;  // bytes; a depth stops improving below it
    size_t contextNodeLimit = contextStoreNodeLimit;  // lowered only by tests
};

}  // namespace tesmar
