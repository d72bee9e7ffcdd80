/*
 * Estimates, for each decision on a pixel's path down the colour tree, the probability that the
 * bit is 1. For each pixel beginPixel hashes the neighbours into contexts, predict and update
 * alternate until a leaf is reached, and endPixel stores the colour for later pixels. predict
 * turns bit histories, colour runs, two match models and a colour prediction into logits, mixes
 * them in two layers and refines the result. It leaves pointers, inputs and row offsets in members
 * that update trains, so the two must pair up. Pixels must come row by row, left to right.
 */
#include "model2/pixel_model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/failure.h"
#include "common/messages.h"
#include "model2/mixer.h"

namespace tesmar::model2 {

namespace {

// Context hashes: h = (number + 1) * 0x9E3779B1, then per value h = (h ^ v) *
// 0x2545F491, then the finishing mix below (all mod 2^32).
uint32_t finish(uint32_t h) {
    // The top bits of the result pick a table line and the low 16 are the check, so the input has
    // to spread over the whole word.
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

uint32_t hashValues(int number, std::initializer_list<int> values) {
    uint32_t h = uint32_t(number + 1) * 0x9E3779B1u;
    for (int v : values) h = (h ^ uint32_t(v)) * 0x2545F491u;
    return finish(h);
}

// log2 of the line count of each context's table: the least power of two
// not below the pixel count, within 10..cap.
constexpr std::array<int, contextCount> tableCaps = {13, 13, 18, 18, 18, 18, 18, 17, 18, 18, 18, 18};

int ceilLog2(uint64_t n) {
    int b = 0;
    while ((uint64_t(1) << b) < n) ++b;
    return b;
}


int envOr(const char* n, int d) { return std::getenv(n) ? std::atoi(std::getenv(n)) : d; }
// The mixer rates shape later probabilities, so encoding and decoding must run with the same
// values.
int32_t rateLayer1 = envOr("LR1", 24);
int32_t rateLayer2 = envOr("LR2", 20);
uint32_t stateLimit = uint32_t(envOr("SL", 255));
uint32_t mapLimit = uint32_t(envOr("ML", 255));
int apmRate = envOr("AR", 7);
int gAbl = envOr("ABL", 0);
int gAblCtx = envOr("ABLCTX", 0);
int gPer = envOr("PER", 32);
// The order here, in itemNames and in the item array of beginPixel must agree, since a recipe
// stores only the enum number.
enum Item { iW, iN, iNW, iNE, iWW, iNN, iNWW, iNEE, iNNW, iNNE, iWWW, iNNN, iNNWW, iNNEE, iNEEE, iCOL, iCOL1, iEXP, iMS, iROW, iROW1, iX, iY, iXM, iYM, iLW, iLN, iLNW, iLNE, iPR, iPR2, iIP, iIT, iIV, iDW, iDN, iItems };
const char* itemNames[] = {"W","N","NW","NE","WW","NN","NWW","NEE","NNW","NNE","WWW","NNN","NNWW","NNEE","NEEE","COL","COL1","EXP","MS","ROW","ROW1","X","Y","XM","YM","LW","LN","LNW","LNE","PR","PR2","IP","IT","IV","DW","DN"};
// Semicolons end a recipe and commas part its items: "W;N,NE" gives {iW} and {iN, iNE}. Unknown
// names and empty recipes are dropped, and the semicolon appended to the text flushes the last
// recipe.
std::vector<std::vector<int>> parseRecipes() {
    const char* env = std::getenv("CTXS");
    std::string text = env ? env : "W;N;W,N,NW,NE;W,WW,WWW;N,NN,NNN;N,NE,NNE;NW,N,NE,NNW,NN,NNE;W,NE;W,N,NW,NE,WW,NN;W,WW,NW,N,NE,NN,NWW,NEE;W,WW,N,NE,NEE;EXP,W,MS";
    std::vector<std::vector<int>> out;
    std::vector<int> cur;
    std::string tok;
    auto flushTok = [&]() { if (tok.empty()) return; for (int k = 0; k < iItems; ++k) if (tok == itemNames[k]) cur.push_back(k); tok.clear(); };
    for (char ch : text + ";") {
        if (ch == ',') flushTok();
        else if (ch == ';') { flushTok(); if (!cur.empty()) out.push_back(cur); cur.clear(); }
        else tok += ch;
    }
    return out;
}
const std::vector<std::vector<int>> recipes = parseRecipes();

// Rows of the layer-one weight sets.
constexpr std::array<int, mixerSetCount> setRows = {256 * 4, 81, 32 * 8, 6 * 3 * 8};

void* allocateZeroed(size_t bytes) {
    void* p = std::calloc(bytes, 1);
    if (p == nullptr) fail(std::string(msg::outOfMemory), 4);
    return p;
}

}  // namespace

PixelModel::PixelModel(int width, int height, const uint8_t* paletteBgr, const ColourTree& tree, TilePeriods periods)
    : width_(width), height_(height), periods_(periods), palette_(paletteBgr), tree_(tree),
      nodeApm_(256), relationApm_(9 * 4 * 8), colourApm_(257 * 256),
      wideMatch_(std::clamp(ceilLog2(uint64_t(width) * uint64_t(height)), 10, 22)),
      aboveMatch_(std::clamp(ceilLog2(uint64_t(width) * uint64_t(height)), 10, 22)) {
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    pixels_.assign(size_t(pixels), 0);
    const int wanted = ceilLog2(pixels);
    for (int i = 0; i < contextCount; ++i) {
        Table& t = tables_[size_t(i)];
        // By default a recipe of one item gets at most 8192 lines and the others at most 262144. A
        // 1000 x 1000 image wants 20 bits and is held to 18.
        t.bits = std::clamp(wanted, 10, size_t(i) < recipes.size() && recipes[size_t(i)].size() == 1 ? 13 : envOr("TC", 18));
        const size_t bytes = (size_t(2) << t.bits) * sizeof(Bucket) + 64;
        t.memory.reset(static_cast<uint8_t*>(allocateZeroed(bytes)));
        // Rounding up to a multiple of 64 moves the start by at most 63 bytes, which the 64 spare
        // bytes cover. memory keeps the original pointer because free needs it.
        const uintptr_t address = (reinterpret_cast<uintptr_t>(t.memory.get()) + 63) & ~uintptr_t(63);
        t.buckets = reinterpret_cast<Bucket*>(address);
    }
    stateMaps_.resize(size_t(contextCount) * 256);
    for (size_t i = 0; i < stateMaps_.size(); ++i) stateMaps_[i].value = historyPrior(int(i % 256));
    runMaps_.resize(size_t(contextCount) * 16 * 8);
    order0_.resize(256);
    nearMaps_.resize(256 * 3);
    int offset = 0;
    for (int s = 0; s < mixerSetCount; ++s) {
        setBase_[size_t(s)] = offset;
        offset += setRows[size_t(s)] * inputCount;
    }
    weights_.assign(size_t(offset), 256);
    finalWeights_.assign(256 * 8, 0);
    for (int n = 0; n < 256; ++n) {
        for (int s = 0; s < mixerSetCount; ++s) finalWeights_[size_t(n) * 8 + size_t(s)] = 4096 / mixerSetCount;
    }
}

void PixelModel::FreeMemory::operator()(uint8_t* p) const { std::free(p); }


// The weights add up to 8, so the largest sum is 2040 and the result 0..15, which leaves 16 free
// for a pixel outside.
int PixelModel::luma(int c) const {
    if (c > 255) return 16;
    return (palette_[3 * c + 2] * 2 + palette_[3 * c + 1] * 5 + palette_[3 * c]) >> 7;
}

int PixelModel::pixelAt(int x, int y) const {
    // The bottom edge is not tested, and a pixel not yet coded reads as 0, so callers must ask
    // only for positions that endPixel has already stored.
    if (x < 0 || y < 0 || x >= width_) return 256;
    return pixels_[size_t(y) * size_t(width_) + size_t(x)];
}

// The bucket for hash in context i's table: the line = top bits of the hash,
// check = its low 16 bits. When neither bucket of the line has the check, the
// one whose first history has seen fewer bits (the second on a tie) is
// cleared for it.
Bucket* PixelModel::find(int i, uint32_t hash) {
    const Table& t = tables_[size_t(i)];
    Bucket* line = &t.buckets[size_t(hash >> (32 - t.bits)) * 2];
    const uint16_t check = uint16_t(hash & 0xFFFF);
    // beginPixel counts these flags right after its own lookups, because those of enterSubtree
    // overwrite them.
    found_[size_t(i)] = true;
    if (line[0].check == check) return &line[0];
    if (line[1].check == check) return &line[1];
    found_[size_t(i)] = false;
    const auto seen = [](const Bucket& b) { return (b.state[0] & 15) + (b.state[0] >> 4); };
    Bucket* b = seen(line[0]) < seen(line[1]) ? &line[0] : &line[1];
    std::memset(static_cast<void*>(b), 0, sizeof(Bucket));
    b->check = check;
    return b;
}

void PixelModel::beginPixel(int x, int y) {
    x_ = x;
    y_ = y;
    const int w = pixelAt(x - 1, y), ww = pixelAt(x - 2, y), www = pixelAt(x - 3, y);
    const int n = pixelAt(x, y - 1), nn = pixelAt(x, y - 2), nnn = pixelAt(x, y - 3);
    const int nw = pixelAt(x - 1, y - 1), ne = pixelAt(x + 1, y - 1), nww = pixelAt(x - 2, y - 1);
    const int nee = pixelAt(x + 2, y - 1), nnw = pixelAt(x - 1, y - 2), nne = pixelAt(x + 1, y - 2);
    w_ = w; n_ = n; nw_ = nw; ne_ = ne; ww_ = ww; nn_ = nn;

    const size_t pos = size_t(y) * size_t(width_) + size_t(x);
    // The first hash covers eleven neighbours, the second only pixels of the rows above, so the
    // second can still match where the current row differs.
    wideMatch_.begin(hashValues(99, {w, ww, www, nww, nw, n, ne, nee, nnw, nn, nne}), pos, pixels_);
    aboveMatch_.begin(hashValues(98, {n, ne, nee, nn, nne, nnn, pixelAt(x + 2, y - 2)}), pos, pixels_);
    const int expected = wideMatch_.expected() != 256 ? wideMatch_.expected() : aboveMatch_.expected();
    const int matchState = std::max(wideMatch_.state(), aboveMatch_.state());

    // Colour prediction W + N - NW per component, for the near-mean input.
    havePrediction_ = w < 256 || n < 256;
    if (havePrediction_) {
        for (int k = 0; k < 3; ++k) {
            int v;
            // W 200, N 180 and NW 150 predict 230. On the top row W is taken as it is, and in the
            // left column N.
            if (w < 256 && n < 256 && nw < 256) {
                v = palette_[3 * w + k] + palette_[3 * n + k] - palette_[3 * nw + k];
            } else {
                v = palette_[3 * (w < 256 ? w : n) + k];
            }
            prediction_[size_t(k)] = std::clamp(v, 0, 255);
        }
    }

    // For width 640 the logarithm is 10, so columns0 is 640 / 20 = 32 and columns1 is 32 / 5 = 6,
    // the widths of the coarse and fine bands. Each max with 1 keeps narrow images from dividing
    // by zero.
    const int columns0 = std::max(1, width_ / std::max(1, 2 * ceilLog2(uint64_t(width_))));
    const int columns1 = std::max(1, columns0 / std::max(1, ceilLog2(uint64_t(columns0))));
    const int rows0 = std::max(1, height_ / std::max(1, 2 * ceilLog2(uint64_t(height_))));
    const int rows1 = std::max(1, rows0 / std::max(1, ceilLog2(uint64_t(rows0))));
    // A neighbour outside is 256, so an OR above 255 means that at least one is missing. 999, 512
    // and 4096 then mark the missing value, because the computed ones cannot reach them.
    const int item[iItems] = {w, n, nw, ne, ww, nn, nww, nee, nnw, nne, www, nnn, pixelAt(x - 2, y - 2), pixelAt(x + 2, y - 2), pixelAt(x + 3, y - 1), x / columns0, x / columns1, expected, matchState, y / rows0, y / rows1, x, y, x % periods_.x, y % periods_.y, luma(w), luma(n), luma(nw), luma(ne),
        havePrediction_ ? (prediction_[2] >> 5) << 6 | (prediction_[1] >> 5) << 3 | (prediction_[0] >> 5) : 512,
        havePrediction_ ? (prediction_[2] >> 4) << 8 | (prediction_[1] >> 4) << 4 | (prediction_[0] >> 4) : 4096,
        (w | n | nw) > 255 ? 999 : std::clamp(w + n - nw, 0, 255), (w | ww) > 255 ? 999 : std::clamp(2 * w - ww, 0, 255),
        (n | nn) > 255 ? 999 : std::clamp(2 * n - nn, 0, 255), (w | ww) > 255 ? 999 : w - ww, (n | nn) > 255 ? 999 : n - nn};
    used_ = int(recipes.size());
    // Two inputs per recipe and five shared ones, rounded up to the multiple of 8 that mixDot
    // needs: twelve recipes give 29, so 32.
    rowInputs_ = (2 * used_ + 5 + 7) & ~7;
    for (int i = 0; i < used_; ++i) {
        uint32_t h = uint32_t(i + 1) * 0x9E3779B1u;
        for (int v : recipes[size_t(i)]) h = (h ^ uint32_t(item[v])) * 0x2545F491u;
        hash_[size_t(i)] = finish(h);
    }
    for (int i = 0; i < used_; ++i) {
        const Table& t = tables_[size_t(i)];
        __builtin_prefetch(&t.buckets[size_t(hash_[size_t(i)] >> (32 - t.bits)) * 2]);
    }

    // Five flags give 0..31, one value for each group of eight rows in the third weight set. Two
    // pixels outside count as equal.
    edges_ = (w == n ? 1 : 0) | (w == nw ? 2 : 0) | (n == ne ? 4 : 0) | (n == nn ? 8 : 0) | (w == ww ? 16 : 0);
    foundCount_ = 0;
    for (int i = 0; i < used_; ++i) {
        // first_ stays on the bucket of the root, whose run and last colour serve the whole pixel,
        // while current_ moves on when the path enters a subtree.
        first_[size_t(i)] = current_[size_t(i)] = find(i, hash_[size_t(i)]);
    }
    for (int i = 0; i < used_; ++i) foundCount_ += recipes[size_t(i)].size() >= 4 && found_[size_t(i)] ? 1 : 0;
    foundCount_ = std::min(foundCount_, 5);

    local_ = 1;
    if (tree_.nodes.empty()) {
        // An image of one colour needs no decisions: predict and update must not be called, and
        // endPixel stores the single colour.
        node_ = -1;
        colour_ = tree_.singleColour;
    } else {
        node_ = 0;
    }
}

// A bucket serves four levels of the tree. Hashing in the subtree number 0..15 gives each node of
// depth 4 a context of its own, and as node depth is at most 7, this happens at most once per
// pixel.
void PixelModel::enterSubtree(int subtree) {
    for (int i = 0; i < used_; ++i) {
        const uint32_t h = finish(hash_[size_t(i)] + uint32_t(subtree + 1) * 0x9E3779B9u);
        hash_[size_t(i)] = h;
        const Table& t = tables_[size_t(i)];
        __builtin_prefetch(&t.buckets[size_t(h >> (32 - t.bits)) * 2]);
    }
    for (int i = 0; i < used_; ++i) current_[size_t(i)] = find(i, hash_[size_t(i)]);
    local_ = 1;
}

uint32_t PixelModel::predict() {
    const TreeNode& node = tree_.nodes[size_t(node_)];
    const int slot = local_ - 1;
    const int depth = std::min(node.depth, 7);
    int16_t* x = inputs_.data();
    for (int i = 0; i < used_; ++i) {
        const Bucket* b = current_[size_t(i)];
        const int s = b->state[slot];
        stateUsed_[size_t(i)] = &stateMaps_[size_t(i) * 256 + size_t(s)];
        x[2 * i] = int16_t(stretch16(stateUsed_[size_t(i)]->p16()));
        const Bucket* f = first_[size_t(i)];
        runUsed_[size_t(i)] = nullptr;
        x[2 * i + 1] = 0;
        if (f->run != 0 && !(gAbl & 2)) {
            const int side = tree_.side(node_, f->last);
            if (side >= 0) {
                // The counter learns how often a run's colour holds, whichever side it lies on, so
                // its logit is negated when that side is 0. Runs of 15 or more share their
                // counters.
                Counter* c = &runMaps_[(size_t(i) * 16 + size_t(std::min<int>(f->run, 15))) * 8 + size_t(depth)];
                runUsed_[size_t(i)] = c;
                runSide_[size_t(i)] = side;
                const int32_t st = stretch16(c->p16());
                x[2 * i + 1] = int16_t(side != 0 ? st : -st);
            }
        }
    }
    for (int i = 0; i < used_; ++i) {
        if (gAblCtx >> i & 1) {
            x[2 * i] = x[2 * i + 1] = 0;
            runUsed_[size_t(i)] = nullptr;
        }
    }
    int k = 2 * used_;
    x[k++] = int16_t(stretch16(order0_[size_t(node_)].p16()));
    // With a prediction of 100 in each component, means of 90 and 120 give distances 300 and 1200,
    // so the flag is 0. Equal distances or no prediction give 2.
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
        nearFlag = d[0] < d[1] ? 0 : d[0] > d[1] ? 1 : 2;
    }
    nearUsed_ = &nearMaps_[size_t(node_) * 3 + size_t(nearFlag)];
    x[k++] = int16_t(gAbl & 16 ? 0 : stretch16(nearUsed_->p16()));
    x[k++] = int16_t(gAbl & 8 ? 0 : wideMatch_.input(tree_, node_, w_));
    x[k++] = int16_t(gAbl & 8 ? 0 : aboveMatch_.input(tree_, node_, w_));
    const int matchState = wideMatch_.active() ? wideMatch_.state() : aboveMatch_.active() ? aboveMatch_.state() : 0;
    x[k++] = 256;
    // Zero inputs add nothing to the dot product and, as (0 + 8192) >> 14 is 0, leave their
    // weights unchanged.
    for (; k < rowInputs_; ++k) x[k] = 0;

    // Adding 1 gives 0 for a colour not below this node, 1 for side 0 and 2 for side 1. As base-3
    // digits, 2, 2, 0 and 1 select row 73 of 81.
    const int relW = tree_.side(node_, w_) + 1, relN = tree_.side(node_, n_) + 1;
    const int relNW = tree_.side(node_, nw_) + 1, relNE = tree_.side(node_, ne_) + 1;
    const int ms0 = envOr("MS0", 0);
    const std::array<int, mixerSetCount> rows = {ms0 == 1 ? node_ : ms0 == 2 ? node_ * 4 + matchState : depth * 4 + matchState, relW * 27 + relN * 9 + relNW * 3 + relNE,
                                                 edges_ * 8 + depth, (foundCount_ * 3 + nearFlag) * 8 + depth};
    for (int s = 0; s < mixerSetCount; ++s) {
        rowOffset_[size_t(s)] = setBase_[size_t(s)] + rows[size_t(s)] * inputCount;
        const int32_t t = mixDot(x, &weights_[size_t(rowOffset_[size_t(s)])], rowInputs_);
        // Each set keeps its own probability because update trains it on its own error, not on
        // that of the final result.
        setP_[size_t(s)] = squash(t);
        layer2Inputs_[size_t(s)] = int16_t(gAbl >> (5 + s) & 1 ? 0 : std::clamp(t, -2047, 2047));
    }
    const int32_t t2 = mixDot(layer2Inputs_.data(), &finalWeights_[size_t(node_) * 8], 8);
    mixP_ = squash(t2);
    relationRow_ = ((relW * 3 + relN) * 4 + matchState) * 8 + depth;
    const uint32_t a1 = nodeApm_.refine(uint32_t(mixP_), node_);
    const uint32_t a2 = relationApm_.refine(uint32_t(mixP_), relationRow_);
    const int apm3 = envOr("APM3", 0);
    uint32_t p = (2 * uint32_t(mixP_) + a1 + a2 + 2) >> 2;
    if (apm3) {
        const uint32_t a3 = colourApm_.refine(uint32_t(mixP_), (apm3 == 1 ? w_ : n_) * 256 + node_);
        p = apm3 == 3 ? (uint32_t(mixP_) + a1 + a2 + a3 + 2) >> 2 : (2 * uint32_t(mixP_) + a1 + a2 + 2 * a3 + 3) / 6;
    }
    if (gAbl & 4) p = uint32_t(mixP_);
    // A probability of 0 would leave no room for a 1 bit, and 65536 none for a 0 bit.
    return std::clamp<uint32_t>(p, 1, 65535);
}

void PixelModel::update(int bit) {
    const TreeNode& node = tree_.nodes[size_t(node_)];
    const int slot = local_ - 1;
    for (int s = 0; s < mixerSetCount; ++s) {
        mixTrain(inputs_.data(), &weights_[size_t(rowOffset_[size_t(s)])], rowInputs_, bit, setP_[size_t(s)], rateLayer1);
    }
    mixTrain(layer2Inputs_.data(), &finalWeights_[size_t(node_) * 8], 8, bit, mixP_, rateLayer2);
    nodeApm_.update(bit, apmRate);
    relationApm_.update(bit, apmRate);
    if (envOr("APM3", 0)) colourApm_.update(bit, apmRate);
    for (int i = 0; i < used_; ++i) {
        Bucket* b = current_[size_t(i)];
        const int s = b->state[slot];
        stateUsed_[size_t(i)]->update(bit, stateLimit);
        b->state[slot] = historyTable.next[size_t(s)][size_t(bit)];
        // The target is whether the path took the side of the run's colour, not the bit itself,
        // matching the sign chosen in predict. A null pointer means that the run gave no input.
        if (runUsed_[size_t(i)] != nullptr) runUsed_[size_t(i)]->update(bit == runSide_[size_t(i)], mapLimit);
    }
    order0_[size_t(node_)].update(bit, mapLimit);
    nearUsed_->update(bit, mapLimit);
    wideMatch_.update(bit, mapLimit);
    aboveMatch_.update(bit, mapLimit);

    // local_ is a leading 1 followed by the bits: 1, 0, 1, 1 gives 3, 6, 13, 27, and 27 - 16 = 11
    // is the subtree entered.
    local_ = 2 * local_ + bit;
    const int child = node.child[size_t(bit)];
    if (child < 0) {
        // A child of -6 is the leaf of colour 5; the offset of 1 keeps colour 0 apart from node 0.
        colour_ = -1 - child;
        node_ = -1;
        return;
    }
    node_ = child;
    if (local_ >= 16) enterSubtree(local_ - 16);
}

int PixelModel::endPixel() {
    const int c = colour_;
    pixels_[size_t(y_) * size_t(width_) + size_t(x_)] = uint8_t(c);
    for (int i = 0; i < used_; ++i) {
        Bucket* b = first_[size_t(i)];
        if (b->run != 0 && b->last == c) {
            // The run stops at 255 and never returns to 0, which predict reads as no colour seen
            // yet.
            if (b->run < 255) ++b->run;
        } else {
            b->last = uint8_t(c);
            b->run = 1;
        }
    }
    wideMatch_.end(c);
    aboveMatch_.end(c);
    return c;
}

}  // namespace tesmar::model2
