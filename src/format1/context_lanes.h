// The model pass's counting, one context length at a time. Each length's
// counts evolve on their own (a pixel's context of one length never reads
// another length's), so each length, and for the large ones each share of
// its contexts by hash, is a lane with a store of its own that runs through
// the image by itself; the calling thread takes the lanes' findings row by
// row, in order, and derives each pixel's depth from them. The counts, the
// nodes and the point where the node limit is passed are those of one
// store counting every length pixel by pixel.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/pixel_plane.h"
#include "format1/statistics.h"
#include "parallel/worker_pool.h"

namespace tesmar {

// What the lanes found for one row, before each pixel was counted.
class LaneRow {
public:
    // Context length 1 (order 0) .. 7 at pixel x: the colour's frequency
    // in it, count / total as a float, or below 0 if it had not occurred.
    float frequency(int length, int x) const { return frequencies_[size_t(length - 1) * stride_ + size_t(x)]; }
    // Its first colour of the largest count (only if leaders were asked for,
    // and only where the context had occurred and the next length had not,
    // or length 7: where a pixel's depth ends).
    int leader(int length, int x) const { return leaders_[size_t(length - 1) * stride_ + size_t(x)]; }

private:
    friend class ContextLanes;
    const float* frequencies_ = nullptr;
    const uint8_t* leaders_ = nullptr;
    size_t stride_ = 0;
};

class ContextLanes {
public:
    // colours: 16 or 256; leaders: whether rows tell each context's leader.
    // threads >= 1, the caller counted (1: every lane on the caller).
    ContextLanes(const PixelPlane& plane, int colours, bool leaders, size_t nodeLimit, int threads);
    ~ContextLanes();

    // Counts every pixel, calling row(y, found) on the calling thread for y
    // = 0, 1, ... in turn. Fails with Problem::outOfHashSpace before the row
    // in which one store counting every length would have needed more nodes
    // than the limit; any other failure of a lane or of row comes out here.
    void run(const std::function<void(int y, const LaneRow& found)>& row);

    // The nodes of every lane after the last row.
    size_t nodesInUse() const;

private:
    struct Lane;
    struct Band;

    // Claims a lane that may count its next band (the one furthest behind),
    // or returns null; under lock_.
    Lane* claim();
    // Counts the lane's next band and hands it back.
    void count(Lane& lane);
    void countBand(Lane& lane, size_t band);
    // Counts bands of whatever lanes may go on, on this thread, until done()
    // holds (under hold) or the pass stops (then false).
    template <class Done>
    bool countUntil(std::unique_lock<std::mutex>& hold, const Done& done);
    void fail(std::exception_ptr failure);

    const PixelPlane& plane_;
    bool leaders_;
    size_t nodeLimit_;
    int rowsPerBand_;
    size_t bands_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::vector<std::unique_ptr<Band>> ring_;
    std::unique_ptr<WorkerPool> pool_;

    std::mutex lock_;
    std::condition_variable changed_;
    size_t taken_ = 0;  // bands the caller has taken
    bool stopped_ = false;
    std::exception_ptr failure_;
};

}  // namespace tesmar
