// What the model creation pass learns about each pixel, for the weight
// estimation: its match depth and how probable its colour was under each
// statistics row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesmar {

// 32 bytes, in the machine's byte order, as the temporary file holds them.
struct PixelRecord {
    int32_t depth;                   // match depth n, 0..7
    std::array<float, 7> frequency;  // [k], k < n: count of the colour in row k / total k
};
static_assert(sizeof(PixelRecord) == 32);

// The records grouped by depth, raster order kept within each group: the
// estimation of depth n touches only the pixels of depth n.
struct DepthGroups {
    std::array<size_t, 8> pixels{};                 // pixels of depth n
    std::array<std::vector<float>, 8> frequencies;  // depth n: n floats per pixel

    void add(const PixelRecord& record) {
        const int n = record.depth;
        ++pixels[size_t(n)];
        frequencies[size_t(n)].insert(frequencies[size_t(n)].end(), record.frequency.begin(),
                                      record.frequency.begin() + n);
    }
};

// Where the model creation pass puts its records until the pass is over.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    // Called as the pass starts, before the first record.
    virtual void begin() {}
    virtual void append(const PixelRecord* records, size_t count) = 0;
    // Called once the statistics of the pass are released.
    virtual DepthGroups collect() = 0;
};

// Keeps the records in memory (the library's way).
class MemoryRecords final : public RecordSink {
public:
    void append(const PixelRecord* records, size_t count) override {
        for (size_t i = 0; i < count; ++i) groups_.add(records[i]);
    }
    DepthGroups collect() override { return std::move(groups_); }

private:
    DepthGroups groups_;
};

}  // namespace tesmar
