// The E step's loops, compiled once per processor width from one body each.

#include "format1/estep_kernels.h"

#include <algorithm>
#include <cmath>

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
[[gnu::always_inline]] inline void pixelTerms(const float* f, const double* w, double uniformTerm, double (&q)[n + 1],
                                              double& logS) {
    double t[n + 1];
    const double s = pixelSum<n>(f, w, uniformTerm, t);
    for (int i = 0; i <= n; ++i) q[i] = t[i] / s;
    logS = std::log(s);
}

template <int n>
[[gnu::always_inline]] inline double accumulateBody(const float* f, size_t count, const double* lambda,
                                                    double uniformTerm, double* a) {
    double w[n + 1];
    double sums[n + 1];
    for (int i = 0; i <= n; ++i) {
        w[i] = lambda[i];
        sums[i] = 0.0;
    }
    double size = 0.0;
    for (size_t p = 0; p < count; ++p, f += n) {
        double q[n + 1];
        double logS;
        pixelTerms<n>(f, w, uniformTerm, q, logS);
        for (int i = 0; i <= n; ++i) sums[i] += q[i];
        size -= logS;
    }
    for (int i = 0; i <= n; ++i) a[i] = sums[i];
    return size;
}

// The logarithms in a loop of their own: with no vector values live across
// the calls, nothing is spilled around each one.
template <int n>
[[gnu::always_inline]] inline void writeTermsBody(const float* f, size_t count, const double* lambda,
                                                  double uniformTerm, double* terms) {
    double w[n + 1];
    for (int i = 0; i <= n; ++i) w[i] = lambda[i];
    double* logs = terms + count * (n + 1);
    for (size_t p = 0; p < count; ++p, f += n, terms += n + 1) {
        double t[n + 1];
        const double s = pixelSum<n>(f, w, uniformTerm, t);
        for (int i = 0; i <= n; ++i) terms[i] = t[i] / s;
        logs[p] = s;
    }
    for (size_t p = 0; p < count; ++p) logs[p] = std::log(logs[p]);
}

// A pixel's n + 1 quotients are the lanes of one vector; the size's terms,
// eight pixels to a vector, come after them. K is a sum of integers below
// 2^53, so its lanes may be added in any order.
template <int n>
[[gnu::always_inline]] inline void summariseTermsBody(const double* terms, size_t count, GridSum* runs) {
    constexpr size_t lanes = sizeof(GridLanes) / sizeof(double);
    GridLanes scale{};
    for (int i = 0; i <= n; ++i) scale[i] = gridScale(runs[i].exponent);
    GridTallies quotients;
    for (size_t p = 0; p < count; ++p, terms += n + 1) {
        GridLanes pixel{};
        __builtin_memcpy(&pixel, terms, sizeof(double) * (n + 1));
        addToGrid(pixel, scale, quotients);
    }
    for (int i = 0; i <= n; ++i) {
        runs[i] = gridSumOf(runs[i].exponent, quotients.multiples[i], quotients.breaking[i] != 0, quotients.least[i],
                            quotients.most[i]);
    }

    const GridLanes sizeScale = GridLanes{} + gridScale(runs[n + 1].exponent);
    const double* logs = terms;
    GridTallies added;
    for (size_t p = 0; p < count; p += lanes) {
        GridLanes eight{};
        __builtin_memcpy(&eight, logs + p, sizeof(double) * std::min(lanes, count - p));
        addToGrid(-eight, sizeScale, added);
    }
    double multiples = 0.0;
    bool breaking = false;
    double least = 0.0;
    double most = 0.0;
    for (size_t k = 0; k < lanes; ++k) {
        multiples += added.multiples[k];
        breaking |= added.breaking[k] != 0;
        least = std::min(least, added.least[k]);
        most = std::max(most, added.most[k]);
    }
    runs[n + 1] = gridSumOf(runs[n + 1].exponent, multiples, breaking, least, most);
}

// The three loops of one build, from the macro's function attribute.
#define TESMAR_ESTEP_BUILD(Build, attribute)                                                                       \
    struct Build {                                                                                                 \
        template <int n>                                                                                           \
        attribute static double accumulate(const float* f, size_t count, const double* lambda, double uniformTerm, \
                                           double* a) {                                                            \
            return accumulateBody<n>(f, count, lambda, uniformTerm, a);                                            \
        }                                                                                                          \
        template <int n>                                                                                           \
        attribute static void writeTerms(const float* f, size_t count, const double* lambda, double uniformTerm,   \
                                         double* terms) {                                                          \
            writeTermsBody<n>(f, count, lambda, uniformTerm, terms);                                               \
        }                                                                                                          \
        template <int n>                                                                                           \
        attribute static void summariseTerms(const double* terms, size_t count, GridSum* runs) {                   \
            summariseTermsBody<n>(terms, count, runs);                                                             \
        }                                                                                                          \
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
    return {name,
            {Build::template accumulate<n>...},
            {Build::template writeTerms<n>...},
            {Build::template summariseTerms<n>...}};
}

template <class Build>
const EStepKernels& kernels(const char* name) {
    static const EStepKernels built = kernelsOf<Build>(name, std::make_integer_sequence<int, 8>());
    return built;
}

}  // namespace

// Rarely more than a few sums of a chunk miss their grid run, so the plain
// loop serves every build.
void addChunkTerms(int n, const double* terms, size_t count, const GridSum* runs, double* a, double& size) {
    const size_t stride = size_t(n) + 1;
    for (size_t i = 0; i < stride; ++i) {
        if (addGridSum(a[i], runs[i])) continue;
        double sum = a[i];
        for (size_t p = 0; p < count; ++p) sum += terms[p * stride + i];
        a[i] = sum;
    }
    if (addGridSum(size, runs[stride])) return;
    const double* logs = terms + count * stride;
    double total = size;
    for (size_t p = 0; p < count; ++p) total -= logs[p];
    size = total;
}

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
