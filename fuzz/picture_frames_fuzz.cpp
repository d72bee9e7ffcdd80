// libFuzzer target: the picture readers (every frame, APNG, metadata) on arbitrary bytes, and the GIF and PNG writers
// on what they accept. The check lives in checks/ so that tests/fuzz_regressions_test.cpp replays the kept crashers
// through the same code.
#include <cstdio>
#include <cstdlib>

#include "checks/picture_frames_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string finding = tesmar::fuzz::checkPictureFrames(data, size);
    if (!finding.empty()) {
        std::fprintf(stderr, "finding: %s\n", finding.c_str());
        std::abort();
    }
    return 0;
}
