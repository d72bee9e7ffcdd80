#include "stream/published_stream.h"

#include <algorithm>
#include <cstring>

namespace tesmar {

namespace {

// Blocks never move once made, so the reader decodes from them in place.
constexpr size_t blockBytes = size_t(1) << 20;
// The reader is woken every so many bytes: often enough that it follows a
// small, dense stream (a 2.0 file of a few KB) closely instead of starting
// at its end, rarely enough that the encoder hardly notices the lock.
constexpr size_t publishStep = 256;

}  // namespace

void PublishedStream::write(const uint8_t* data, size_t size) {
    downstream_.write(data, size);
    if (passingOn_) return;
    while (size > 0) {
        const size_t within = written_ % blockBytes;
        if (within == 0 && written_ / blockBytes == blocks_.size()) {
            auto block = std::make_unique<uint8_t[]>(blockBytes);
            std::lock_guard<std::mutex> guard(lock_);
            blocks_.push_back(std::move(block));
        }
        const size_t taken = std::min(size, blockBytes - within);
        std::memcpy(blocks_[written_ / blockBytes].get() + within, data, taken);
        written_ += taken;
        data += taken;
        size -= taken;
    }
    if (released_ && written_ - publishedMark_ >= publishStep) publish(State::open);
}

void PublishedStream::release() {
    released_ = true;
    publish(State::open);
}

void PublishedStream::abandon() {
    passingOn_ = true;
    publish(State::abandoned);
}

void PublishedStream::publish(State state) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        published_ = written_;
        if (state_ == State::open) state_ = state;
    }
    publishedMark_ = written_;
    arrived_.notify_one();
}

std::span<const uint8_t> PublishedStream::bytesFrom(size_t offset) {
    std::unique_lock<std::mutex> guard(lock_);
    arrived_.wait(guard, [&] { return published_ > offset || state_ != State::open; });
    if (state_ == State::abandoned) throw StreamAbandoned{};
    if (published_ <= offset) return {};
    const size_t block = offset / blockBytes;
    const size_t end = std::min(published_, (block + 1) * blockBytes);
    return {blocks_[block].get() + offset % blockBytes, end - offset};
}

}  // namespace tesmar
