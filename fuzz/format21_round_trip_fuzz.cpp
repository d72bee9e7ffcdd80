// libFuzzer target: a 2.1 round trip (every frame, and the single image) of a picture file through the library.
// The check lives in checks/ so that tests/fuzz_regressions_test.cpp replays the kept crashers through the same code.
#include <cstdio>
#include <cstdlib>

#include "checks/format21_round_trip_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string finding = tesmar::fuzz::checkFormat21RoundTrip(data, size);
    if (!finding.empty()) {
        std::fprintf(stderr, "finding: %s\n", finding.c_str());
        std::abort();
    }
    return 0;
}
