#include "decompress/decoder.h"

#include "common/failure.h"

namespace tesmar {

DecodedImage decode(const uint8_t*, size_t, DecoderMode, Console&) {
    fail("expansion is not built yet.\n", 9);
}

}  // namespace tesmar
