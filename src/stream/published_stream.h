// The bytes an encoder writes, passed on to its sink and kept in blocks that
// a reader on another thread takes as they are published: the input of the
// verification alongside the encoder. Nothing is published before release.
// The writer never waits for the reader.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "coding/byte_feed.h"
#include "common/byte_sink.h"

namespace tesmar {

// What a waiting reader receives when the writer gave up.
struct StreamAbandoned {};

class PublishedStream final : public ByteSink, public ByteFeed {
public:
    explicit PublishedStream(ByteSink& downstream) : downstream_(downstream) {}

    // The writer's side, one thread.
    void write(const uint8_t* data, size_t size) override;
    // From now on the reader gets the bytes.
    void release();
    // Every byte is written: the reader gets the rest, then the end.
    void complete() { publish(State::complete); }
    // The writer failed or the reader is not wanted: a reader waiting now or
    // later throws StreamAbandoned; further bytes only pass on to the sink.
    void abandon();
    size_t size() const { return written_; }  // the writer's, or anyone's after complete

    // The reader's side (any thread); waits for bytes to be published.
    std::span<const uint8_t> bytesFrom(size_t offset) override;

private:
    enum class State { open, complete, abandoned };
    void publish(State state);

    ByteSink& downstream_;
    bool released_ = false;     // the writer's: publishes as it writes
    bool passingOn_ = false;    // the writer's: abandoned, keeps nothing
    size_t written_ = 0;        // the writer's own count
    size_t publishedMark_ = 0;  // the writer's copy of published_
    std::mutex lock_;
    std::condition_variable arrived_;
    // Under lock_: the blocks' list (their bytes below published_ never
    // change), published_ and state_.
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    size_t published_ = 0;
    State state_ = State::open;
};

}  // namespace tesmar
