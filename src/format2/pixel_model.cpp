/*
 * Predicts a pixel's palette index as a walk of yes/no decisions down a colour tree and learns
 * from each decision coded. beginPixel() gathers what the neighbours say about the pixel;
 * predict() and update() then alternate, one pair per tree node, until update() reaches a leaf and
 * sets node_ to -1; endPixel() stores the colour for later pixels to read. predict() turns
 * counters and match models into inputs, mixes them in two layers and refines the result with
 * adaptive maps. It leaves its inputs, chosen rows and partial probabilities in members, and
 * update() trains exactly those, so the two calls must stay paired.
 */
#include "format2/pixel_model.h"

#include <algorithm>
#include <initializer_list>

#include "format2/mixer.h"

namespace tesmar::format2 {

namespace {

// h = (number + 1) * 0x9E3779B1, then per value h = (h ^ v) * 0x2545F491,
// then finish(h).
uint32_t hashValues(int number, std::initializer_list<int> values) {
    // The + 1 keeps context 0 from starting at h = 0, where leading values of 0 would leave h at
    // 0.
    uint32_t h = uint32_t(number + 1) * 0x9E3779B1u;
    // Multiplying between values makes their order count, so {w, n} and {n, w} differ. The
    // multiplier is odd, hence invertible modulo 2^32: before finishHash(), two lists of one
    // context that differ in a single value cannot collide.
    for (int v : values) h = (h ^ uint32_t(v)) * 0x2545F491u;
    return finishHash(h);
}

// Contexts of four or more neighbours, whose being known counts for weight set 3.
constexpr std::array<int, 4> wideContexts = {2, 6, 8, 9};

constexpr int32_t rateLayer1 = 24;
constexpr int32_t rateLayer2 = 20;
constexpr uint32_t counterLimit = 127;
constexpr int apmRate = 7;
constexpr int colourApmRate = 6;  // the W and N maps: many rows, each seen less often

// The rows of a cell of the coarse grid over height rows (2.0's rows0).
int cellRows(int height) { return std::max(1, height / std::max(1, 2 * ceilLog2(uint64_t(height)))); }

}  // namespace

// Maps sized 257 rows per tree node take a neighbour's colour 0..255 or 256, pixelAt()'s answer
// outside the image. The match tables grow with the pixel count between 10 and 22 bits: 640 x 480
// = 307200 pixels gives 19.
template <class Design>
PixelModel<Design>::PixelModel(int width, int height, const uint8_t* paletteBgr, const ColourTree& tree,
                               TilePeriods periods)
    : width_(width),
      periods_(periods),
      palette_(paletteBgr),
      tree_(tree),
      contexts_(uint64_t(width) * uint64_t(height), Design::small, tree),
      relationApm_(9 * 4 * 8),
      colourApm_(257 * int(tree.nodes.size())),
      aboveApm_(257 * int(tree.nodes.size())),
      wideMatch_(std::clamp(ceilLog2(uint64_t(width) * uint64_t(height)), 10, 22)),
      aboveMatch_(std::clamp(ceilLog2(uint64_t(width) * uint64_t(height)), 10, 22)),
      more_(std::clamp(ceilLog2(uint64_t(width) * uint64_t(height)), 10, 22), paletteBgr, tree),
      frameInputs_(int(tree.nodes.size())) {
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    nodeCount_ = int(tree.nodes.size());
    pixels_.assign(size_t(pixels), 0);
    // Cell widths in pixels, not numbers of columns: for width 640, ceilLog2 is 10, so columns0_ =
    // 640 / 20 = 32 and columns1_ = 32 / 5 = 6. The inner max guards against dividing by
    // ceilLog2(1) = 0, the outer one keeps a narrow image's cells at least 1 wide, as beginPixel()
    // divides by them.
    columns0_ = std::max(1, width / std::max(1, 2 * ceilLog2(uint64_t(width))));
    columns1_ = std::max(1, columns0_ / std::max(1, ceilLog2(uint64_t(columns0_))));
    rows0_ = cellRows(height);
    // Indexed by tree node: a binary tree over at most 256 colours has at most 255 inner nodes.
    // nearMaps_ has three counters a node, one per nearFlag value in predict().
    order0_.resize(256);
    nearMaps_.resize(256 * 3);
    int offset = 0;
    // The weight rows of all sets lie end to end in one vector. A row number from predict() must
    // stay below its set's setRows, or it would reach into the next set's weights.
    for (int s = 0; s < mixerSetCount; ++s) {
        setBase_[size_t(s)] = offset;
        offset += Design::setRows[size_t(s)] * inputCount;
    }
    // 2.1 mixes 59 inputs where 2.0 mixes 41: smaller first weights keep its
    // first predictions about as confident as 2.0's (160 chosen on the
    // corpus; at 128 one tile map already lost 18 %). The frames model mixes
    // 86 and starts lower still (96 chosen on the animations).
    weights_.assign(size_t(offset), Design::frames ? 96 : Design::extended ? 160 : 256);
    // Four blocks of final rows, in the order predict() addresses them: 256 by tree node, 72 = 3 x
    // 3 x 8 by W's side, N's side and depth, 256 = 32 x 8 by edges_ and depth, and for the
    // extended designs 64 x 8 by region and depth.
    const int finalRows = 256 + 72 + 256 + (Design::extended ? 64 * 8 : 0);
    finalWeights_.assign(size_t(finalRows) * 8, 0);
    for (int n = 0; n < finalRows; ++n) {
        // The sets start with equal shares of 4096. A final row is 8 wide whatever the number of
        // sets; places past the last set keep weight 0.
        for (int s = 0; s < mixerSetCount; ++s) finalWeights_[size_t(n) * 8 + size_t(s)] = 4096 / mixerSetCount;
    }
}

// For a frames design this must come before the first beginPixel(), which divides by bandHeight.
// Grid rows are worked out again because cells there divide a band, not the whole plane.
// referenceAt() reads the planes through plain pointers, so they must stay valid while pixels are
// coded.
template <class Design>
void PixelModel<Design>::setReference(FrameReference reference) {
    reference_ = reference;
    rows0_ = cellRows(reference.bandHeight);
}

// The colour at (x, y), or 256 outside the image on the left, above or on the right. There is no
// check below: callers ask for rows up to the current one, and in that row only for places to the
// left, which are already stored.
template <class Design>
int PixelModel<Design>::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_) return 256;
    return pixels_[size_t(y) * size_t(width_) + size_t(x)];
}

// Like pixelAt() for a reference plane laid out as pixels_ is. It also checks the bottom, because
// beginPixel() looks one row down here. The entries are 16 bits wide, so a plane can itself hold
// 256 for no colour.
template <class Design>
int PixelModel<Design>::referenceAt(const uint16_t* plane, int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || size_t(y) * size_t(width_) + size_t(x) >= pixels_.size()) return 256;
    return plane[size_t(y) * size_t(width_) + size_t(x)];
}

// The colour's path through the tree, to be followed along with the pixel's own decisions. 256 and
// colours the tree does not hold have no path and keep the default Follower.
template <class Design>
typename PixelModel<Design>::Follower PixelModel<Design>::followerOf(int colour) const {
    Follower f;
    if (colour < 256 && tree_.colourDepth[size_t(colour)] > 0) {
        f.path = tree_.colourPath[size_t(colour)];
        f.below = true;
    }
    return f;
}

// Works out everything that stays fixed during the pixel's decisions. Pixels must come row by row
// from the left, each ended before the next begins, since the contexts read the row above as far
// as four places to the right and the current row up to W.
template <class Design>
void PixelModel<Design>::beginPixel(int x, int y) {
    x_ = x;
    y_ = y;
    const int w = pixelAt(x - 1, y), ww = pixelAt(x - 2, y), www = pixelAt(x - 3, y);
    const int n = pixelAt(x, y - 1), nn = pixelAt(x, y - 2), nnn = pixelAt(x, y - 3);
    const int nw = pixelAt(x - 1, y - 1), ne = pixelAt(x + 1, y - 1), nww = pixelAt(x - 2, y - 1);
    const int nee = pixelAt(x + 2, y - 1), nnw = pixelAt(x - 1, y - 2), nne = pixelAt(x + 1, y - 2);
    w_ = w;
    n_ = n;

    // The match models' places are fetched while the colour prediction is
    // worked out: they are read at random, far apart.
    const uint32_t wideHash = hashValues(99, {w, ww, www, nww, nw, n, ne, nee, nnw, nn, nne});
    const uint32_t aboveHash = hashValues(98, {n, ne, nee, nn, nne, nnn, pixelAt(x + 2, y - 2)});
    wideMatch_.prefetch(wideHash);
    aboveMatch_.prefetch(aboveHash);
    uint32_t rowHash = 0, shortHash = 0;
    if constexpr (Design::extended) {
        rowHash = hashValues(97, {w, ww, www, pixelAt(x - 4, y), pixelAt(x - 5, y), pixelAt(x - 6, y)});
        shortHash = hashValues(95, {w, nw, n, ne, ww});
        more_.rowMatch.prefetch(rowHash);
        more_.shortMatch.prefetch(shortHash);
    }

    // Colour prediction W + N - NW per component (W or N alone at the edges).
    havePrediction_ = w < 256 || n < 256;
    // One above the largest packed prediction, 0xFFF = 4095, so having no prediction is a context
    // of its own.
    int predicted = 4096;
    if (havePrediction_) {
        for (int k = 0; k < 3; ++k) {
            int v;
            if (w < 256 && n < 256 && nw < 256) {
                v = palette_[3 * w + k] + palette_[3 * n + k] - palette_[3 * nw + k];
            } else {
                // Reached in the first row, where there is only W, and in the first column, where
                // there is only N; with both present NW exists too.
                v = palette_[3 * (w < 256 ? w : n) + k];
            }
            // W 200, N 210 and NW 100 give 310, held to 255. Without the clamp the packing below
            // and the key in more_.nearest would spill from one component into the next.
            prediction_[size_t(k)] = std::clamp(v, 0, 255);
        }
        // The top four bits of red, green and blue: blue 200, green 100, red 50 pack to 0x36C.
        predicted = (prediction_[2] >> 4) << 8 | (prediction_[1] >> 4) << 4 | (prediction_[0] >> 4);
    }

    const size_t pos = size_t(y) * size_t(width_) + size_t(x);
    // These take the same hashes as the prefetches above; a hash changed in one place alone would
    // fetch the wrong memory early.
    wideMatch_.begin(wideHash, pos, pixels_);
    aboveMatch_.begin(aboveHash, pos, pixels_);
    if constexpr (Design::extended) {
        more_.rowMatch.begin(rowHash, pos, pixels_);
        more_.shortMatch.begin(shortHash, pos, pixels_);
    }
    // The wide match's colour goes first; the match from above speaks when the wide one expects
    // nothing (256).
    const int expected = wideMatch_.expected() != 256 ? wideMatch_.expected() : aboveMatch_.expected();
    const int matchState = std::max(wideMatch_.state(), aboveMatch_.state());

    // A plane of frames: the grid and the regions are a band's.
    int bandY = y;
    if constexpr (Design::frames) bandY = y % reference_.bandHeight;
    const int column0 = x / columns0_, column1 = x / columns1_, row0 = bandY / rows0_;
    // Periods must be at least 1. A period of 1 on both axes makes tileX and tileY 0 everywhere,
    // so context 14 becomes a constant, 15 depends on W alone and 17 on N alone.
    const int tileX = x % periods_.x, tileY = y % periods_.y;
    // A context's number is also its position, and wideContexts names contexts by position: moving
    // an entry means changing that list as well.
    const std::array<uint32_t, 18> common = {hashValues(0, {w}),
                                             hashValues(1, {n}),
                                             hashValues(2, {w, n, nw, ne}),
                                             hashValues(3, {w, ww, www}),
                                             hashValues(4, {n, nn, nnn}),
                                             hashValues(5, {n, ne, nne}),
                                             hashValues(6, {nw, n, ne, nnw, nn, nne}),
                                             hashValues(7, {w, ne}),
                                             hashValues(8, {w, ww, nw, n, ne, nn, nww, nee}),
                                             hashValues(9, {w, ww, n, ne, nee}),
                                             hashValues(10, {expected, w, matchState}),
                                             hashValues(11, {column0}),
                                             hashValues(12, {n, column1}),
                                             hashValues(13, {column0, row0}),
                                             hashValues(14, {tileX, tileY}),
                                             hashValues(15, {tileX, tileY, w}),
                                             hashValues(16, {predicted}),
                                             hashValues(17, {tileX, tileY, n})};
    if constexpr (!Design::extended) {
        contexts_.setContexts(common);
    } else {
        std::array<uint32_t, contextCount> hashes{};
        std::copy(common.begin(), common.end(), hashes.begin());
        // Index arithmetic: meaningful where the palette runs in ramps; a
        // neighbour outside the image counts as index 0 here.
        const auto index = [](int v) { return v < 256 ? v : 0; };
        const int iw = index(w), in = index(n), inw = index(nw), ine = index(ne);
        // The gradient W + N - NW on indexes: 12, 14 and 13 predict 13. The clamp keeps results
        // that leave the palette at its ends.
        hashes[18] = hashValues(18, {std::clamp(iw + in - inw, 0, 255)});
        hashes[19] = hashValues(19, {std::clamp(iw + ine - in, 0, 255)});
        hashes[20] = hashValues(20, {(iw + in) >> 1});
        // Colour space: the used colours nearest to the gradient prediction
        // and to the mean of W and N (256: no prediction).
        int gradient = 256, mean = 256;
        if (havePrediction_) {
            gradient = more_.nearest(prediction_[0], prediction_[1], prediction_[2]);
            // At an edge both a and b are the one neighbour there is, and the rounded mean of a
            // value with itself is that value.
            const int a = w < 256 ? w : n, b = n < 256 ? n : w;
            mean = more_.nearest((palette_[3 * a] + palette_[3 * b] + 1) >> 1,
                                 (palette_[3 * a + 1] + palette_[3 * b + 1] + 1) >> 1,
                                 (palette_[3 * a + 2] + palette_[3 * b + 2] + 1) >> 1);
        }
        // Kept for predict(), which adds the node to it to choose a row of pairApm.
        more_.pairHash = hashValues(96, {w, n});
        // An 8 x 8 grid of regions, each four coarse cells on a side, and below it a 16 x 16 grid
        // of two cells on a side. The min folds whatever lies past the last region into it, which
        // bounds the numbers to 0..63 and 0..255 for use as weight rows.
        more_.region = std::min(x / (4 * columns0_), 7) * 8 + std::min(bandY / (4 * rows0_), 7);
        more_.fineRegion = std::min(x / (2 * columns0_), 15) * 16 + std::min(bandY / (2 * rows0_), 15);
        hashes[21] = hashValues(21, {gradient});
        hashes[22] = hashValues(22, {gradient, mean});
        const int iww = index(ww), inn = index(nn), inne = index(nne);
        // Carries the last step on: WW 18 and W 20 predict 22.
        hashes[23] = hashValues(23, {std::clamp(2 * iw - iww, 0, 255)});
        hashes[24] = hashValues(24, {std::clamp(2 * in - inn, 0, 255)});
        hashes[25] = hashValues(25, {std::clamp(in + ine - inne, 0, 255)});
        // The same place in the tiles before along the row and the column
        // (257 where the image has no period on that axis): a tile sheet's
        // variants of one tile line up there.
        const auto left = [&](int k) { return periods_.x > 1 ? pixelAt(x - k * periods_.x, y) : 257; };
        const auto up = [&](int k) { return periods_.y > 1 ? pixelAt(x, y - k * periods_.y) : 257; };
        if constexpr (Design::frames) {
            // A plane of frames has its bands' sides as periods: up is the
            // frames before at this place, left lies outside.
            hashes[26] = hashValues(26, {up(1), up(3)});
            hashes[27] = hashValues(27, {up(1), up(2)});
        } else {
            hashes[26] = hashValues(26, {left(1), up(1)});
            hashes[27] = hashValues(27, {left(1), left(2), left(3), left(4)});
        }
        hashes[28] = hashValues(28, {up(1), up(2), up(3), up(4)});
        // Lines running up to the right and to the left, and one of half that
        // slope: edges and shading drawn at an angle.
        hashes[29] = hashValues(29, {ne, pixelAt(x + 2, y - 2)});
        hashes[30] = hashValues(30, {nw, pixelAt(x - 2, y - 2)});
        hashes[31] = hashValues(31, {nee, pixelAt(x + 4, y - 2)});
        if constexpr (Design::frames) {
            constexpr int c = Design21::contexts;
            // The frame before at this place and around it, and whether the
            // neighbours already coded kept what was there.
            const int r = referenceAt(reference_.shown, x, y), u = referenceAt(reference_.under, x, y);
            // Outside the image both sides are 256 and compare equal, so the first column counts
            // as kept on the W side and the first row on the N side.
            const int keptW = w == referenceAt(reference_.shown, x - 1, y) ? 1 : 0;
            const int keptN = n == referenceAt(reference_.shown, x, y - 1) ? 1 : 0;
            hashes[c] = hashValues(c, {r, u, referenceAt(reference_.stored, x, y)});
            hashes[c + 1] = hashValues(c + 1, {r, w, keptW});
            hashes[c + 2] = hashValues(c + 2, {r, n, keptW, keptN});
            // Places to the right and below, which pixels_ cannot supply yet; past the last row
            // the answer is 256.
            hashes[c + 3] = hashValues(c + 3, {r, referenceAt(reference_.shown, x + 1, y),
                                               referenceAt(reference_.shown, x, y + 1), keptW + 2 * keptN});
            // The stored frame's place nearby whose neighbours agree most with the
            // pixel's: where the frame moved or turned there.
            int bestCount = 0, bestDx = 0, bestDy = 0;
            // Offset 0 is tried first and a later one must agree with strictly more neighbours, so
            // ties stay with the earliest tried, and with no agreement at all the place remains
            // the unmoved one.
            for (int dy : {0, -1, 1}) {
                for (int dx : {0, -1, 1}) {
                    const int count = (w == referenceAt(reference_.stored, x - 1 + dx, y + dy) ? 1 : 0) +
                                      (n == referenceAt(reference_.stored, x + dx, y - 1 + dy) ? 1 : 0) +
                                      (nw == referenceAt(reference_.stored, x - 1 + dx, y - 1 + dy) ? 1 : 0) +
                                      (ne == referenceAt(reference_.stored, x + 1 + dx, y - 1 + dy) ? 1 : 0);
                    if (count > bestCount) {
                        bestCount = count;
                        bestDx = dx;
                        bestDy = dy;
                    }
                }
            }
            const int local = referenceAt(reference_.stored, x + bestDx, y + bestDy);
            hashes[c + 4] = hashValues(c + 4, {local, bestCount, bestDx == 0 && bestDy == 0 ? 1 : 0});
            const FrameBand& band = reference_.bands[size_t(y / reference_.bandHeight)];
            const int by = y % reference_.bandHeight;
            FrameSuggestion s;
            // The rectangle is in the band's own coordinates and its far sides are exclusive: left
            // 4 and width 3 cover x = 4, 5 and 6.
            s.outside = x < band.left || by < band.top || x >= band.left + band.width || by >= band.top + band.height;
            s.shown = r;
            // Outside the rectangle the band holds what is under, nothing as 0.
            s.under = s.outside && u == 256 ? 0 : u;
            s.transparent = band.transparent >= 0 ? band.transparent : 256;
            s.stored = referenceAt(reference_.stored, x, y);
            s.local = local;
            // 0..4 for the unmoved place and 6..9 for a moved one, which has at least one agreeing
            // neighbour: three agreeing at dx = 1 give 8.
            s.localRow = bestCount + (bestDx == 0 && bestDy == 0 ? 0 : 5);
            // A four-bit mask of the neighbours that equal the plane at their own places; 15 means
            // all four agree.
            const auto around = [&](const uint16_t* plane) {
                return (w == referenceAt(plane, x - 1, y) ? 1 : 0) | (n == referenceAt(plane, x, y - 1) ? 2 : 0) |
                       (nw == referenceAt(plane, x - 1, y - 1) ? 4 : 0) |
                       (ne == referenceAt(plane, x + 1, y - 1) ? 8 : 0);
            };
            s.keptShown = around(reference_.shown);
            s.keptUnder = around(reference_.under);
            s.keptStored = around(reference_.stored);
            const int t = s.transparent;
            s.transparentAround = (w == t ? 1 : 0) | (n == t ? 2 : 0) | (nw == t ? 4 : 0) | (ne == t ? 8 : 0);
            frameInputs_.begin(s);
        }
        contexts_.setContexts(hashes);
    }

    // Five equalities in 0..31, which with eight depths make the 256 rows of weight set 2 and of
    // the third final block.
    edges_ = (w == n ? 1 : 0) | (w == nw ? 2 : 0) | (n == ne ? 4 : 0) | (n == nn ? 8 : 0) | (w == ww ? 16 : 0);
    // The order is that of rel[] in predict(), where 0 is W and 1 is N.
    neighbours_ = {followerOf(w), followerOf(n), followerOf(nw), followerOf(ne), followerOf(nn)};

    // Must follow setContexts(), whose hashes it looks up, and come before seen(), which reports
    // on what was found.
    contexts_.lookUp();
    foundCount_ = 0;
    for (int i : wideContexts) foundCount_ += contexts_.seen(i) ? 1 : 0;

    // local_ is a 1 followed by the bits taken since the last group of four decisions began; node_
    // 0 is the root.
    local_ = 1;
    node_ = 0;
    // A band's pixel outside its frame's rectangle is known: what its under
    // plane holds there. No decision is coded for it.
    if constexpr (Design::frames) {
        // With node_ at -1 there is no node for predict() or update() to index, so endPixel()
        // comes next and stores the colour set here.
        if (frameInputs_.suggestion().outside) {
            colour_ = frameInputs_.suggestion().under;
            node_ = -1;
        }
    }
}

// The probability that the next bit is 1, on 16 bits, for the node reached. Every weight set gives
// its own estimate, the final rows combine those, the mean of their logits becomes mixP_, and the
// adaptive maps each correct it before a weighted average. Needs node_ >= 0.
template <class Design>
uint32_t PixelModel<Design>::predict() {
    const TreeNode& node = tree_.nodes[size_t(node_)];
    const int slot = local_ - 1;
    // The tables keyed by depth have eight rows, so deeper nodes share the last; contexts_ and the
    // followers get the true depth.
    const int depth = std::min(node.depth, 7);
    int16_t* x = inputs_.data();
    contexts_.predict(x, slot, node.depth);
    // Weights belong to input positions, so the order of the inputs from here on must be the same
    // at each decision.
    int k = ContextMap<contextCount>::inputs;
    x[k++] = int16_t(stretch16(order0_[size_t(node_)].p16()));
    int nearFlag = 2;
    if (havePrediction_) {
        int d[2];
        for (int b = 0; b < 2; ++b) {
            d[b] = 0;
            for (int c = 0; c < 3; ++c) {
                const int e = prediction_[size_t(c)] - node.mean[size_t(b)][size_t(c)];
                d[b] += e * e;
            }
        }
        // The child whose mean colour lies nearer to the predicted colour: squared distances 50
        // and 200 give 0. A tie gives 2, as does having no prediction.
        nearFlag = d[0] < d[1] ? 0 : d[0] > d[1] ? 1 : 2;
    }
    nearUsed_ = &nearMaps_[size_t(node_) * 3 + size_t(nearFlag)];
    x[k++] = int16_t(stretch16(nearUsed_->p16()));
    x[k++] = int16_t(wideMatch_.input(tree_, node_, w_));
    x[k++] = int16_t(aboveMatch_.input(tree_, node_, w_));
    if constexpr (Design::extended) {
        x[k++] = int16_t(more_.rowMatch.input(tree_, node_, w_));
        x[k++] = int16_t(more_.shortMatch.input(tree_, node_, w_));
    }
    if constexpr (Design::frames) {
        frameInputs_.predict(x + k, tree_, node_, node.depth);
        k += FrameInputs::count;
    }
    // Unlike beginPixel()'s maximum, this takes the state of the match still active, the wide one
    // first, because a match can drop out part way through a pixel.
    const int matchState = wideMatch_.active() ? wideMatch_.state() : aboveMatch_.active() ? aboveMatch_.state() : 0;
    // A constant input lets each row learn a bias. Places left over are zeroed so that mixDot()
    // and mixTrain() see nothing stale there.
    x[k++] = 256;
    for (; k < inputCount; ++k) x[k] = 0;

    std::array<int, 5> rel{};
    for (size_t j = 0; j < 5; ++j) rel[j] = neighbours_[j].side(node.depth) + 1;
    std::array<int, mixerSetCount> rows{};
    rows[0] = depth * 4 + matchState;
    // Five three-way sides read as a base-3 number, 0..242: 2, 1, 0, 1, 1 give 162 + 27 + 0 + 3 +
    // 1 = 193.
    rows[1] = rel[0] * 81 + rel[1] * 27 + rel[2] * 9 + rel[3] * 3 + rel[4];
    rows[2] = edges_ * 8 + depth;
    // foundCount_ is 0..4 and nearFlag 0..2, so the largest row is (4 * 3 + 2) * 8 + 7 = 119.
    rows[3] = (foundCount_ * 3 + nearFlag) * 8 + depth;
    rows[4] = node_;
    if constexpr (Design::extended) {
        rows[5] = more_.region;
        rows[6] = more_.fineRegion;
    }
    if constexpr (Design::frames) rows[Design21::mixerSets] = frameInputs_.setRow();
    for (int s = 0; s < mixerSetCount; ++s) {
        rowOffset_[size_t(s)] = setBase_[size_t(s)] + rows[size_t(s)] * inputCount;
        const int32_t t = mixDot(x, &weights_[size_t(rowOffset_[size_t(s)])], inputCount);
        setP_[size_t(s)] = squashFast(t);
        // The second layer mixes logits, so the raw sum is passed on rather than the squashed
        // probability; the clamp makes it fit 16 bits and limits the say of one set.
        layer2Inputs_[size_t(s)] = int16_t(std::clamp(t, -2047, 2047));
    }
    // Past the 256 node rows. The factor 8 turns the row into an offset into finalWeights_, which
    // update() uses as it stands.
    finalRow2_ = size_t(256 + (rel[0] * 3 + rel[1]) * 8 + depth) * 8;
    const int32_t t1 = mixDot(layer2Inputs_.data(), &finalWeights_[size_t(node_) * 8], 8);
    const int32_t t2 = mixDot(layer2Inputs_.data(), &finalWeights_[finalRow2_], 8);
    finalRow3_ = size_t(256 + 72 + edges_ * 8 + depth) * 8;
    const int32_t t3 = mixDot(layer2Inputs_.data(), &finalWeights_[finalRow3_], 8);
    finalP_ = {squashFast(t1), squashFast(t2), squashFast(t3)};
    if constexpr (Design::extended) {
        more_.finalRow4 = size_t(256 + 72 + 256 + more_.region * 8 + depth) * 8;
        const int32_t t4 = mixDot(layer2Inputs_.data(), &finalWeights_[more_.finalRow4], 8);
        more_.finalP4 = squashFast(t4);
        // The mean logit of four, rounded down.
        mixP_ = squashFast(int32_t((int64_t(t1) + t2 + t3 + t4) >> 2));
    } else {
        // The mean logit, (sum * 10923) >> 15 (a third, rounded down).
        mixP_ = squashFast(int32_t((int64_t(t1) + t2 + t3) * 10923 >> 15));
    }
    const int32_t logit = stretch16(uint32_t(mixP_));
    // At most ((2 * 3 + 2) * 4 + 3) * 8 + 7 = 287, the last of the map's 9 * 4 * 8 rows.
    const uint32_t a1 = relationApm_.refine(logit, ((rel[0] * 3 + rel[1]) * 4 + matchState) * 8 + depth);
    const uint32_t a2 = colourApm_.refine(logit, w_ * nodeCount_ + node_);
    const uint32_t a3 = aboveApm_.refine(logit, n_ * nodeCount_ + node_);
    if constexpr (Design::extended) {
        // The top 16 bits of the hash choose the row, so different pairs of neighbours may share
        // one.
        const uint32_t a4 = more_.pairApm.refine(logit, int(finishHash(more_.pairHash + uint32_t(node_)) >> 16));
        const uint32_t a5 = more_.regionApm.refine(logit, more_.region * nodeCount_ + node_);
        if constexpr (Design::frames) {
            const uint32_t a6 = frameInputs_.refine(logit);
            // The weights add up to 12, and 6 rounds to nearest. The clamp excludes 0, which would
            // leave no room to code a 1.
            return std::clamp<uint32_t>((uint32_t(mixP_) + a1 + 2 * a2 + 2 * a3 + 2 * a4 + 2 * a5 + 2 * a6 + 6) / 12, 1,
                                        65535);
        }
        return std::clamp<uint32_t>((uint32_t(mixP_) + a1 + 2 * a2 + 2 * a3 + 2 * a4 + 2 * a5 + 5) / 10, 1, 65535);
    }
    // Eight shares, three of them the mix itself: 40000 with 42000, 44000 and 38000 gives 326004 /
    // 8 = 40750.
    return std::clamp<uint32_t>((3 * uint32_t(mixP_) + a1 + 2 * a2 + 2 * a3 + 4) / 8, 1, 65535);
}

// Trains everything the last predict() used on the coded bit, then steps to the child. The
// training comes first because it still needs the old node_ and local_.
template <class Design>
void PixelModel<Design>::update(int bit) {
    const TreeNode& node = tree_.nodes[size_t(node_)];
    const int slot = local_ - 1;
    // Faster learning while the weights are young: 24 + 32 at the first decision (2.1: + 16, its
    // smaller first weights need less), 24 from 65536 on.
    constexpr int youngShift = Design::extended ? 12 : 11;
    // Halfway, at 32768 decisions, the rate is 24 + 16 = 40 for 2.0 and 24 + 8 = 32 for the
    // extended designs. The count runs over the whole image and stops at 65536, so it cannot
    // overflow.
    const int32_t rate = rateLayer1 + (decisions_ < 65536 ? int32_t((65536 - decisions_) >> youngShift) : 0);
    if (decisions_ < 65536) ++decisions_;
    for (int s = 0; s < mixerSetCount; ++s) {
        // Each set learns from the error of its own probability, not from that of the final one;
        // the final rows below do the same.
        mixTrain(inputs_.data(), &weights_[size_t(rowOffset_[size_t(s)])], inputCount, bit, setP_[size_t(s)], rate);
    }
    mixTrain(layer2Inputs_.data(), &finalWeights_[size_t(node_) * 8], 8, bit, finalP_[0], rateLayer2);
    mixTrain(layer2Inputs_.data(), &finalWeights_[finalRow2_], 8, bit, finalP_[1], rateLayer2);
    mixTrain(layer2Inputs_.data(), &finalWeights_[finalRow3_], 8, bit, finalP_[2], rateLayer2);
    if constexpr (Design::extended) {
        mixTrain(layer2Inputs_.data(), &finalWeights_[more_.finalRow4], 8, bit, more_.finalP4, rateLayer2);
    }
    // No row is passed: the maps adjust what refine() chose in predict(), another reason to keep
    // the calls paired.
    relationApm_.update(bit, apmRate);
    if constexpr (Design::extended) {
        more_.pairApm.update(bit, colourApmRate);
        more_.regionApm.update(bit, colourApmRate);
    }
    colourApm_.update(bit, colourApmRate);
    aboveApm_.update(bit, colourApmRate);
    contexts_.update(bit, slot, node.depth);
    for (Follower& f : neighbours_) f.follow(node.depth, bit);
    order0_[size_t(node_)].update(bit, counterLimit);
    nearUsed_->update(bit, counterLimit);
    wideMatch_.update(bit, counterLimit);
    aboveMatch_.update(bit, counterLimit);
    if constexpr (Design::extended) {
        more_.rowMatch.update(bit, counterLimit);
        more_.shortMatch.update(bit, counterLimit);
    }
    if constexpr (Design::frames) frameInputs_.update(bit, counterLimit, colourApmRate);

    local_ = 2 * local_ + bit;
    // Negative children are leaves holding -1 - colour: -1 is colour 0 and -256 is colour 255.
    // Zero never marks a leaf.
    const int child = node.child[size_t(bit)];
    if (child < 0) {
        colour_ = -1 - child;
        node_ = -1;
        return;
    }
    node_ = child;
    // After four decisions the contexts move to the subtree those bits select: 1, 0, 1, 1 take
    // local_ through 3, 6, 13 and 27, and 27 - 16 = 11. A leaf has returned above, so no subtree
    // is entered once the colour is known.
    if (local_ >= 16) {
        contexts_.enterSubtree(local_ - 16);
        local_ = 1;
    }
}

// Stores the colour found by update(), or set by beginPixel() for a known pixel, and lets the
// contexts and match models take it in. It must run for known pixels too, as later pixels read
// them as neighbours.
template <class Design>
void PixelModel<Design>::endPixel() {
    const int c = colour_;
    pixels_[size_t(y_) * size_t(width_) + size_t(x_)] = uint8_t(c);
    contexts_.endPixel(c);
    wideMatch_.end(c);
    aboveMatch_.end(c);
    if constexpr (Design::extended) {
        more_.rowMatch.end(c);
        more_.shortMatch.end(c);
    }
}

// The member bodies are in a .cpp, so other sources can link against these instantiations alone; a
// further design needs its own line here.
template class PixelModel<Design20>;
template class PixelModel<Design21>;
template class PixelModel<Design21Frames>;

}  // namespace tesmar::format2
