// libFuzzer target: the 2.0 decoder on arbitrary body bytes after a 2.0 header.
// The check lives in checks/ so that tests/fuzz_regressions_test.cpp replays
// the kept crashers through the same code.
#include <cstdio>
#include <cstdlib>

#include "checks/format2_decoder_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string finding = tesmar::fuzz::checkFormat2Decoder(data, size);
    if (!finding.empty()) {
        std::fprintf(stderr, "finding: %s\n", finding.c_str());
        std::abort();
    }
    return 0;
}
