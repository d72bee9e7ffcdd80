// The E step's loops, compiled once per processor width from one body each.

#include "format1/estep_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tesmar {

namespace {

// The depth is fixed at compile time so that the n + 1 products, quotients
// and sums of a pixel become vector operations. Every value is still formed
// as the stated expression: t[i] = w[i] * f[i-1], s summed in increasing i,
// a[i] += t[i] / s and size -= ln(s) in raster order; only independent lanes
// run side by side.
template <int n>
[[gnu::always_inline]] inline double pixelSum(const float* f, const double* w, double uniformTerm, double (&t)[n + 1]) {
    t[0] = uniformTerm;
    for (int i = 1; i <= n; ++i) t[i] = w[i] * double(f[i - 1]);
    double s = t[0];
    for (int i = 1; i <= n; ++i) s += t[i];
    return s;
}

template <int n>
[[gnu::always_inline]] inline void accumulateBody(const float* f, size_t count, const double* lambda,
                                                  double uniformTerm, double* a, double& size) {
    double w[n + 1];
    double sums[n + 1];
    for (int i = 0; i <= n; ++i) {
        w[i] = lambda[i];
        sums[i] = a[i];
    }
    double total = size;
    for (size_t p = 0; p < count; ++p, f += n) {
        double t[n + 1];
        const double s = pixelSum<n>(f, w, uniformTerm, t);
        for (int i = 0; i <= n; ++i) sums[i] += t[i] / s;
        total -= std::log(s);
    }
    for (int i = 0; i <= n; ++i) a[i] = sums[i];
    size = total;
}

// The grid sums (format1/grid_sums.h) of the same values. Every value a grid
// adds is an exact integer, so the order of those additions does not matter.
// Four chains' doubles, for lane-wise operations (each an exact operation per
// lane, in any build's width):
using Quad = double __attribute__((vector_size(32)));

// The first run: the grid sums of the quotients, and whether any addend of
// any chain was halfway (false then, out untouched). A quotient is never
// negative (or it is not a number, which its units then are too).
template <int n>
[[gnu::always_inline]] inline bool quotientGrid(const float* f, size_t count, const double* lambda, double uniformTerm,
                                                const GridGuess& guess, double* scratch, GridSums& out) {
    constexpr int quads = (n + 4) / 4;
    double w[n + 1];
    for (int i = 0; i <= n; ++i) w[i] = lambda[i];
    double lanes[4 * quads];
    for (int i = 0; i < 4 * quads; ++i) lanes[i] = i <= n ? guess.scales[size_t(i)] : 1.0;
    Quad scales[quads];
    Quad units[quads];
    Quad largest[quads];
    Quad above[quads];  // the largest v - r, and below the smallest
    Quad below[quads];
    for (int j = 0; j < quads; ++j) {
        std::memcpy(&scales[j], lanes + 4 * j, sizeof(Quad));
        units[j] = largest[j] = above[j] = below[j] = Quad{};
    }
    for (size_t p = 0; p < count; ++p, f += n) {
        double t[n + 1];
        const double s = pixelSum<n>(f, w, uniformTerm, t);
        double padded[4 * quads] = {};  // lanes past n stay 0: their addends are 0
        std::memcpy(padded, t, sizeof t);
        for (int j = 0; j < quads; ++j) {
            Quad x;
            std::memcpy(&x, padded + 4 * j, sizeof(Quad));
            const Quad v = (x / s) * scales[j];
            const Quad r = (v + gridLimit) - gridLimit;
            const Quad d = v - r;
            above[j] = d > above[j] ? d : above[j];
            below[j] = d < below[j] ? d : below[j];
            units[j] += r;
            largest[j] = v > largest[j] ? v : largest[j];
        }
        scratch[p] = s;
    }
    for (int i = 0; i <= n; ++i) {
        if (above[i / 4][i % 4] == 0.5 || below[i / 4][i % 4] == -0.5) return false;
    }
    for (int i = 0; i <= n; ++i) {
        out.units[size_t(i)] = out.oddUnits[size_t(i)] = units[i / 4][i % 4];
        out.largest[size_t(i)] = largest[i / 4][i % 4];
    }
    out.spoilt = false;
    return true;
}

// The second run, in step with the parity of every chain, where the first
// found halfway addends.
template <int n>
[[gnu::always_inline]] inline void quotientGridWithHalves(const float* f, size_t count, const double* lambda,
                                                          double uniformTerm, const GridGuess& guess, double* scratch,
                                                          GridSums& out) {
    double w[n + 1];
    GridChain chains[n + 1];
    for (int i = 0; i <= n; ++i) {
        w[i] = lambda[i];
        chains[i].scale = guess.scales[size_t(i)];
    }
    for (size_t p = 0; p < count; ++p, f += n) {
        double t[n + 1];
        const double s = pixelSum<n>(f, w, uniformTerm, t);
        for (int i = 0; i <= n; ++i) chains[i].add(t[i] / s);
        scratch[p] = s;
    }
    out.spoilt = false;
    for (int i = 0; i <= n; ++i) chains[i].store(out, i);
}

template <int n>
[[gnu::always_inline]] inline void writeGridBody(const float* f, size_t count, const double* lambda, double uniformTerm,
                                                 const GridGuess& guess, double* scratch, GridSums& out) {
    if (!quotientGrid<n>(f, count, lambda, uniformTerm, guess, scratch, out))
        quotientGridWithHalves<n>(f, count, lambda, uniformTerm, guess, scratch, out);
    // The logarithms in a loop of their own: with no vector values live
    // across the calls, nothing is spilled around each one.
    GridChain size;
    size.scale = guess.scales[size_t(n) + 1];
    for (size_t p = 0; p < count; ++p) size.add(-std::log(scratch[p]));  // total -= ln(s) adds -ln(s)
    size.store(out, n + 1);
}

// The two loops of one build, from the macro's function attribute.
#define TESMAR_ESTEP_BUILD(Build, attribute)                                                                     \
    struct Build {                                                                                               \
        template <int n>                                                                                         \
        attribute static void accumulate(const float* f, size_t count, const double* lambda, double uniformTerm, \
                                         double* a, double& size) {                                              \
            accumulateBody<n>(f, count, lambda, uniformTerm, a, size);                                           \
        }                                                                                                        \
        template <int n>                                                                                         \
        attribute static void writeGrid(const float* f, size_t count, const double* lambda, double uniformTerm,  \
                                        const GridGuess& guess, double* scratch, GridSums& sums) {               \
            writeGridBody<n>(f, count, lambda, uniformTerm, guess, scratch, sums);                               \
        }                                                                                                        \
    };

TESMAR_ESTEP_BUILD(PlainBuild, )
// Processor-specific widths exist on x86 only; elsewhere the plain build is
// the only one.
#if defined(__x86_64__) || defined(__i386__)
TESMAR_ESTEP_BUILD(Avx2Build, [[gnu::target("avx2")]])
TESMAR_ESTEP_BUILD(Avx512Build, [[gnu::target("avx512f")]])
#endif
#undef TESMAR_ESTEP_BUILD

template <class Build, int... n>
EStepKernels kernelsOf(const char* name, std::integer_sequence<int, n...>) {
    return {name, {Build::template accumulate<n>...}, {Build::template writeGrid<n>...}};
}

template <class Build>
const EStepKernels& kernels(const char* name) {
    static const EStepKernels built = kernelsOf<Build>(name, std::make_integer_sequence<int, 8>());
    return built;
}

}  // namespace

std::vector<const EStepKernels*> eStepKernelsThisProcessorRuns() {
    std::vector<const EStepKernels*> builds{&kernels<PlainBuild>("plain")};
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2")) builds.push_back(&kernels<Avx2Build>("AVX2"));
    if (__builtin_cpu_supports("avx512f")) builds.push_back(&kernels<Avx512Build>("AVX-512"));
#endif
    return builds;
}

const EStepKernels& eStepKernelsForThisProcessor() {
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx512f")) return kernels<Avx512Build>("AVX-512");
    if (__builtin_cpu_supports("avx2")) return kernels<Avx2Build>("AVX2");
#endif
    return kernels<PlainBuild>("plain");
}

}  // namespace tesmar
