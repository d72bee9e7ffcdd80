// libFuzzer target: a 2.1 round trip of a picture built field by field from the bytes.
// The check lives in checks/ so that tests/fuzz_regressions_test.cpp replays the kept crashers through the same code.
#include <cstdio>
#include <cstdlib>

#include "checks/picture_round_trip_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string finding = tesmar::fuzz::checkPictureRoundTrip(data, size);
    if (!finding.empty()) {
        std::fprintf(stderr, "finding: %s\n", finding.c_str());
        std::abort();
    }
    return 0;
}
