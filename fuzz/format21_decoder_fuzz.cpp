// libFuzzer target: the 2.1 decoder (picture layer and frames) on arbitrary bytes. The check lives in checks/ so that
// tests/fuzz_regressions_test.cpp replays the kept crashers through the same code.
#include <cstdio>
#include <cstdlib>

#include "checks/format21_decoder_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string finding = tesmar::fuzz::checkFormat21Decoder(data, size);
    if (!finding.empty()) {
        std::fprintf(stderr, "finding: %s\n", finding.c_str());
        std::abort();
    }
    return 0;
}
