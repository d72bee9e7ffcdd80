#include "compress/compress_file.h"

#include "common/failure.h"

namespace tesmar {

void compressFile(const std::string&, const std::string&, const CompressOptions&, bool, FileTracker&,
                  Console&) {
    fail("compression is not built yet.\n", 9);
}

}  // namespace tesmar
