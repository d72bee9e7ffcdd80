// The lanes, the ring of bands they write and the caller takes, and the
// hand-over under one lock: a band is a few milliseconds of a lane's work,
// so a lock per band costs nothing, and a thread with nothing to count
// sleeps on the condition instead of spinning. A lone lane takes none of
// this: it counts on the caller and hands each pixel on at once, with the
// same counting step.

#include "format1/context_lanes.h"

#include <algorithm>

#include "common/failure.h"

namespace tesmar {

namespace {

// Rows per band: a band's findings (about a megabyte for a 4095-pixel row)
// stay small, and its work dwarfs the hand-over.
constexpr int bandPixels = 32768;
// Bands a lane may count ahead of the caller: room for lanes of unequal
// speed to go on while the slowest one finishes the band the caller needs.
constexpr size_t ringBands = 8;
// Below this many pixels a pass is over before threads would pay.
constexpr size_t parallelPixels = 1 << 18;
// Nodes from which a lane's store no longer fits the caches (about 40 bytes
// a node with its slot and list words): below, fetching ahead only costs
// instructions (an eighth more on a generated sixteen-colour image).
constexpr size_t fetchAheadNodes = 1 << 19;

struct LaneSpec {
    int first, last;  // context lengths first..last
    int parts;        // shares of its contexts by hash (1: all; a lane of one length only)
};

// The lanes for a thread count. One thread counts every length pixel by
// pixel (each pixel's neighbourhood read once, the loads of its lengths
// side by side); more take the short lengths together, whose tables stay in
// the caches, and the long ones one by one, the largest (lengths 7 and 6
// hold most contexts and take most of the time) split into shares, so that
// the lanes come near the threads in number and in work.
std::vector<LaneSpec> laneSpecs(int threads) {
    if (threads == 1) return {{1, 7, 1}};
    const int sevens = std::clamp(threads / 2, 1, 4);
    const int sixes = std::clamp(threads / 4, 1, 2);
    return {{1, 3, 1}, {4, 4, 1}, {5, 5, 1}, {6, 6, sixes}, {7, 7, sevens}};
}

// A pixel's context keys and their hashes, [length - first] for a lane of
// lengths first..last (length 1, the order-0 counts, has neither).
struct PixelKeys {
    uint64_t keys[7];
    size_t hashes[7];
};

void formKeys(const PixelPlane& plane, int x, int y, int first, int last, PixelKeys& out) {
    const uint64_t packed = ContextModel::packedContext(gatherNeighbourhood(plane, x, y));
    for (int length = first; length <= last; ++length) {
        const size_t j = size_t(length - first);
        out.keys[j] = length > 1 ? ContextModel::contextKey(packed, length) : 0;
        out.hashes[j] = length > 1 ? ContextTable::hashOf(out.keys[j]) : 0;
    }
}

// Where a pixel's findings go: length l's at [(l - 1) * stride].
struct FindingsOut {
    float* frequencies;
    uint8_t* leaders;  // only written if leaders are asked for
    size_t stride;
};

// The one counting step of a pixel, for a lane of lengths first..last:
// counts colour in each of its contexts and writes what the context held
// before (a leader only where the pixel's depth may end: the next length
// had not occurred, or is another lane's; 0 elsewhere).
inline void countPixel(ContextModel& model, int first, int last, const PixelKeys& keys, int colour, bool leaders,
                       const FindingsOut& out) {
    ContextBefore before[7];
    model.countInContexts(first, last, keys.keys, keys.hashes, colour, leaders, before);
    for (int length = last; length >= first; --length) {
        const ContextBefore& found = before[length - first];
        const size_t at = size_t(length - 1) * out.stride;
        out.frequencies[at] = found.occurred ? float(double(found.count) / double(found.total)) : -1.0f;
        if (leaders) out.leaders[at] = uint8_t(found.leader);
    }
}

// Hints that the pixel's contexts, and once their slots are at hand their
// colour sets, are about to be counted.
void prefetchSlots(const ContextModel& model, int first, int last, const PixelKeys& keys) {
    for (int length = std::max(first, 2); length <= last; ++length)
        model.prefetchContext(length, keys.hashes[length - first]);
}
void prefetchColours(const ContextModel& model, int first, int last, const PixelKeys& keys) {
    for (int length = std::max(first, 2); length <= last; ++length)
        model.prefetchContextColours(length, keys.keys[length - first], keys.hashes[length - first]);
}

}  // namespace

struct ContextLanes::Lane {
    Lane(const LaneSpec& spec, int share, int colours, size_t nodeLimit, int height)
        : first(spec.first),
          last(spec.last),
          part(share),
          parts(spec.parts),
          model(colours, nodeLimit),
          nodesAtRowEnd(size_t(height)) {}

    int first, last;
    int part;
    int parts;
    ContextModel model;
    std::vector<size_t> nodesAtRowEnd;  // the lane's nodes after each row it counted
    int row = 0;                        // the row being counted
    // Under lock_:
    size_t nextBand = 0;
    bool busy = false;
    long exceededRow = -1;  // the row in which its own nodes passed the limit; it counts no further
};

struct ContextLanes::Band {
    std::vector<float> frequencies;  // [length - 1][pixel of the band]
    std::vector<uint8_t> leaders;    // the same, if asked for
};

ContextLanes::ContextLanes(const PixelPlane& plane, int colours, bool leaders, size_t nodeLimit, int threads)
    : plane_(plane), leaders_(leaders), nodeLimit_(nodeLimit) {
    const size_t width = size_t(plane.width);
    rowsPerBand_ = int(std::max<size_t>(1, bandPixels / std::max<size_t>(width, 1)));
    bands_ = (size_t(plane.height) + size_t(rowsPerBand_) - 1) / size_t(rowsPerBand_);
    const bool parallel = threads > 1 && plane.pixels.size() >= parallelPixels;
    for (const LaneSpec& spec : laneSpecs(parallel ? threads : 1)) {
        for (int part = 0; part < spec.parts; ++part) {
            lanes_.push_back(std::make_unique<Lane>(spec, part, colours, nodeLimit, plane.height));
        }
    }
    if (!parallel) return;
    const size_t bandValues = 7 * size_t(rowsPerBand_) * width;
    for (size_t b = 0; b < std::min(ringBands, bands_); ++b) {
        auto band = std::make_unique<Band>();
        band->frequencies.resize(bandValues);
        if (leaders) band->leaders.resize(bandValues);
        ring_.push_back(std::move(band));
    }
    pool_ = std::make_unique<WorkerPool>(threads);
}

ContextLanes::~ContextLanes() = default;

size_t ContextLanes::nodesInUse() const {
    size_t nodes = 0;
    for (const auto& lane : lanes_) nodes += lane->model.nodesInUse();
    return nodes;
}

ContextLanes::Lane* ContextLanes::claim() {
    Lane* behind = nullptr;
    for (const auto& lane : lanes_) {
        if (lane->busy || lane->exceededRow >= 0 || lane->nextBand >= bands_ || lane->nextBand >= taken_ + ring_.size())
            continue;
        if (behind == nullptr || lane->nextBand < behind->nextBand) behind = lane.get();
    }
    if (behind != nullptr) behind->busy = true;
    return behind;
}

void ContextLanes::countBand(Lane& lane, size_t band) {
    Band& out = *ring_[band % ring_.size()];
    const int width = plane_.width;
    const size_t stride = size_t(rowsPerBand_) * size_t(width);
    const int first = int(band) * rowsPerBand_;
    const int end = std::min(plane_.height, first + rowsPerBand_);
    // The pixels of the lane's share go through a short queue: once the
    // store outgrows the caches, a pixel's slots are asked for `ahead`
    // pixels before it is counted and its colour sets half-way, so that the
    // loads of several pixels overlap.
    const bool fetchAhead = lane.model.nodesInUse() >= fetchAheadNodes;
    constexpr int ahead = 8;
    constexpr int queued = 16;  // a power of two above ahead
    struct Pending {
        int x;
        PixelKeys keys;
    };
    Pending queue[queued];
    for (int y = first; y < end; ++y) {
        lane.row = y;
        const uint8_t* colours = plane_.pixels.data() + size_t(y) * size_t(width);
        const size_t row = size_t(y - first) * size_t(width);
        const auto countStep = [&](int m) {
            const Pending& pending = queue[m % queued];
            const size_t at = row + size_t(pending.x);
            countPixel(lane.model, lane.first, lane.last, pending.keys, colours[pending.x], leaders_,
                       FindingsOut{out.frequencies.data() + at, leaders_ ? out.leaders.data() + at : nullptr, stride});
        };
        const auto colourStep = [&](int m) {
            prefetchColours(lane.model, lane.first, lane.last, queue[m % queued].keys);
        };
        int mine = 0;
        for (int x = 0; x < width; ++x) {
            Pending& pending = queue[mine % queued];
            formKeys(plane_, x, y, lane.first, lane.last, pending.keys);
            if (lane.parts > 1 && int((pending.keys.hashes[0] >> 40) % uint64_t(lane.parts)) != lane.part) continue;
            pending.x = x;
            if (fetchAhead) {
                prefetchSlots(lane.model, lane.first, lane.last, pending.keys);
                if (mine >= ahead / 2) colourStep(mine - ahead / 2);
            }
            if (mine >= ahead) countStep(mine - ahead);
            ++mine;
        }
        for (int m = std::max(0, mine - ahead); m < mine; ++m) {
            if (fetchAhead && m + ahead / 2 >= mine) colourStep(m);
            countStep(m);
        }
        lane.nodesAtRowEnd[size_t(y)] = lane.model.nodesInUse();
    }
}

void ContextLanes::count(Lane& lane) {
    long exceeded = -1;
    const size_t band = lane.nextBand;
    try {
        countBand(lane, band);
    } catch (const Fault& fault) {
        if (fault.problem != Problem::outOfHashSpace) throw;
        // Its own nodes passed the limit in this row: all of them together
        // did there or earlier, and the caller fails there.
        exceeded = lane.row;
    }
    std::lock_guard<std::mutex> hold(lock_);
    lane.busy = false;
    if (exceeded >= 0)
        lane.exceededRow = exceeded;
    else
        ++lane.nextBand;
    changed_.notify_all();
}

void ContextLanes::fail(std::exception_ptr failure) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!failure_) failure_ = failure;
    stopped_ = true;
    changed_.notify_all();
}

template <class Done>
bool ContextLanes::countUntil(std::unique_lock<std::mutex>& hold, const Done& done) {
    for (;;) {
        if (stopped_) return false;
        if (done()) return true;
        Lane* lane = claim();
        if (lane == nullptr) {
            changed_.wait(hold);
            continue;
        }
        hold.unlock();
        try {
            count(*lane);
        } catch (...) {
            fail(std::current_exception());
            return false;
        }
        hold.lock();
    }
}

void ContextLanes::countAlone(FindingsReader& reader) {
    ContextModel& model = lanes_.front()->model;
    const int width = plane_.width;
    float frequencies[7];
    uint8_t leaders[7];
    const FindingsOut out{frequencies, leaders, 1};
    PixelFindings found;
    found.frequencies_ = frequencies;
    found.leaders_ = leaders;
    // Each pixel's keys are formed one pixel ahead: once the store outgrows
    // the caches, its slots are asked for while the pixel before is counted,
    // and its colour sets as its own counting starts, all lengths at once.
    PixelKeys keys[2];
    for (int y = 0; y < plane_.height; ++y) {
        const bool fetchAhead = model.nodesInUse() >= fetchAheadNodes;
        const uint8_t* colours = plane_.pixels.data() + size_t(y) * size_t(width);
        if (width > 0) formKeys(plane_, 0, y, 1, 7, keys[0]);
        for (int x = 0; x < width; ++x) {
            const PixelKeys& now = keys[x & 1];
            if (x + 1 < width) {
                PixelKeys& next = keys[(x + 1) & 1];
                formKeys(plane_, x + 1, y, 1, 7, next);
                if (fetchAhead) prefetchSlots(model, 1, 7, next);
            }
            if (fetchAhead) prefetchColours(model, 1, 7, now);
            countPixel(model, 1, 7, now, colours[x], leaders_, out);
            reader.pixel(x, y, found);
        }
        reader.rowDone(y);
    }
}

void ContextLanes::run(FindingsReader& reader) {
    if (!pool_) {
        countAlone(reader);
        return;
    }
    const auto drive = [&] {
        std::vector<long> exceeded(lanes_.size());
        for (size_t band = 0; band < bands_; ++band) {
            {
                std::unique_lock<std::mutex> hold(lock_);
                const auto ready = [&] {
                    return std::all_of(lanes_.begin(), lanes_.end(), [&](const auto& lane) {
                        return lane->nextBand > band || lane->exceededRow >= 0;
                    });
                };
                if (!countUntil(hold, ready)) return;
                for (size_t i = 0; i < lanes_.size(); ++i) exceeded[i] = lanes_[i]->exceededRow;
            }
            try {
                const Band& found = *ring_[band % ring_.size()];
                const int first = int(band) * rowsPerBand_;
                const int end = std::min(plane_.height, first + rowsPerBand_);
                for (int y = first; y < end; ++y) {
                    size_t nodes = 0;
                    for (size_t i = 0; i < lanes_.size(); ++i) {
                        if (exceeded[i] >= 0 && exceeded[i] <= y) nodes = nodeLimit_ + 1;
                        if (nodes <= nodeLimit_) nodes += lanes_[i]->nodesAtRowEnd[size_t(y)];
                    }
                    if (nodes > nodeLimit_) tesmar::fail(Problem::outOfHashSpace);
                    PixelFindings view;
                    view.stride_ = size_t(rowsPerBand_) * size_t(plane_.width);
                    const size_t offset = size_t(y - first) * size_t(plane_.width);
                    for (int x = 0; x < plane_.width; ++x) {
                        view.frequencies_ = found.frequencies.data() + offset + size_t(x);
                        view.leaders_ = leaders_ ? found.leaders.data() + offset + size_t(x) : nullptr;
                        reader.pixel(x, y, view);
                    }
                    reader.rowDone(y);
                }
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            std::lock_guard<std::mutex> hold(lock_);
            taken_ = band + 1;
            changed_.notify_all();
        }
        std::lock_guard<std::mutex> hold(lock_);
        stopped_ = true;
        changed_.notify_all();
    };
    pool_->run([&](int thread) {
        if (thread == 0) {
            drive();
        } else {
            std::unique_lock<std::mutex> hold(lock_);
            countUntil(hold, [] { return false; });  // until the pass stops
        }
    });
    if (failure_) std::rethrow_exception(failure_);
}

}  // namespace tesmar
