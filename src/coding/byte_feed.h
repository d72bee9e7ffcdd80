// Where a bit reader takes its bytes: a stream held whole in memory, or one
// that is still being written (the verification alongside the encoder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tesmar {

class ByteFeed {
public:
    virtual ~ByteFeed() = default;
    // The stream's bytes from offset on that are in hand, at least one; empty
    // once the stream is known to end at or before offset. A feed of a stream
    // still being written waits for them.
    virtual std::span<const uint8_t> bytesFrom(size_t offset) = 0;
};

// A whole stream in memory.
class SpanFeed final : public ByteFeed {
public:
    explicit SpanFeed(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    std::span<const uint8_t> bytesFrom(size_t offset) override {
        return offset < bytes_.size() ? bytes_.subspan(offset) : std::span<const uint8_t>();
    }

private:
    std::span<const uint8_t> bytes_;
};

}  // namespace tesmar
