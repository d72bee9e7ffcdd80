// The records of the model creation pass through a private temporary file.

#include "jobs/temporary_records.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <unistd.h>

#include "common/failure.h"
#include "common/messages.h"
#include "jobs/file_source.h"

namespace tesmar {

void TemporaryRecords::begin() {
    std::string pattern = "qv)temp(XXXXXX.tmp";
    int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) fail(Problem::tempCannotOpen);
    file_.attach(fd);
    name_ = pattern;
    tracker_.temporaryOpened(fd, name_);
}

void TemporaryRecords::append(const PixelRecord* records, size_t count) {
    file_.write(reinterpret_cast<const uint8_t*>(records), count * sizeof(PixelRecord));
    written_ += count;
    for (size_t i = 0; i < count; ++i) {
        const int depth = records[i].depth;
        if (depth >= 0 && depth <= 7) ++depthCounts_[size_t(depth)];
    }
}

DepthGroups TemporaryRecords::collect() {
    const int fd = file_.fd();
    file_.flushBuffer();
    // Sized once: growing the groups while reading would hold up to twice
    // their size for a moment, the largest block of the whole job.
    DepthGroups groups;
    try {
        for (size_t n = 0; n < 8; ++n) groups.frequencies[n].reserve(depthCounts_[n] * n);
    } catch (const std::bad_alloc&) {
        fail(Problem::outOfMemory);
    }
    constexpr size_t chunk = 1 << 15;
    std::vector<PixelRecord> records(chunk);
    int64_t offset = 0;
    for (size_t done = 0; done < written_;) {
        const size_t want = std::min(chunk, written_ - done);
        const size_t bytes = want * sizeof(PixelRecord);
        if (readFully(fd, offset, reinterpret_cast<uint8_t*>(records.data()), bytes) != bytes) {
            fail(Problem::tempCannotOpen);
        }
        for (size_t i = 0; i < want; ++i) {
            // A record the pass did not write cannot come back with another depth.
            if (records[i].depth < 0 || records[i].depth > 7) fail(Problem::tempCannotOpen);
            groups.add(records[i]);
        }
        offset += int64_t(bytes);
        done += want;
    }
    file_.close();
    tracker_.temporaryClosed();
    ::unlink(name_.c_str());
    tracker_.temporaryDeleted();
    return groups;
}

}  // namespace tesmar
