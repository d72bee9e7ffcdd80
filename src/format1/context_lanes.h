// The model pass's counting, one context length at a time. Each length's
// counts evolve on their own (a pixel's context of one length never reads
// another length's), so each length, and for the large ones each share of
// its contexts by hash, is a lane with a store of its own that runs through
// the image by itself; the calling thread takes the lanes' findings in
// bands, in order, and hands them on pixel by pixel. One lane counting every
// length (one thread, or an image too small for threads) runs on the caller
// alone, with no bands: each pixel's findings go on as soon as it is
// counted. The counts, the nodes and the point where the node limit is
// passed are those of one store counting every length pixel by pixel.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "common/pixel_plane.h"
#include "format1/statistics.h"
#include "parallel/worker_pool.h"

namespace tesmar {

// What the lanes found for one pixel, before it was counted.
class PixelFindings {
public:
    // Context length 1 (order 0) .. 7: the colour's frequency in it, count /
    // total as a float, or below 0 if it had not occurred.
    float frequency(int length) const { return frequencies_[size_t(length - 1) * stride_]; }
    // Its first colour of the largest count (only if leaders were asked for,
    // and only where the context had occurred and the next length had not,
    // or length 7: where a pixel's depth ends).
    int leader(int length) const { return leaders_[size_t(length - 1) * stride_]; }

private:
    friend class ContextLanes;
    const float* frequencies_ = nullptr;
    const uint8_t* leaders_ = nullptr;
    size_t stride_ = 1;
};

// Takes the findings on the calling thread, pixel by pixel in raster order.
class FindingsReader {
public:
    virtual ~FindingsReader() = default;
    virtual void pixel(int x, int y, const PixelFindings& found) = 0;
    // After the last pixel of row y.
    virtual void rowDone(int y) = 0;
};

class ContextLanes {
public:
    // colours: 16 or 256; leaders: whether rows tell each context's leader.
    // threads >= 1, the caller counted (1: every lane on the caller).
    ContextLanes(const PixelPlane& plane, int colours, bool leaders, size_t nodeLimit, int threads);
    ~ContextLanes();

    // Counts every pixel, handing each one's findings to reader. Fails with
    // Problem::outOfHashSpace before the row in which one store counting
    // every length would have needed more nodes than the limit; any other
    // failure of a lane or of reader comes out here.
    void run(FindingsReader& reader);

    // The nodes of every lane after the last row.
    size_t nodesInUse() const;

private:
    struct Lane;
    struct Band;

    // Claims a lane that may count its next band (the one furthest behind),
    // or returns null; under lock_.
    Lane* claim();
    // One lane counting every length on the calling thread: each pixel's
    // findings go to reader as soon as it is counted.
    void countAlone(FindingsReader& reader);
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
