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

// logs: null to compute each ln(s), else where to take it from.
template <int n>
[[gnu::always_inline]] inline void accumulateBody(const float* f, size_t count, const double* lambda,
                                                  double uniformTerm, const double* logs, double* a, double& size) {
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
        total -= logs == nullptr ? std::log(s) : logs[p];
    }
    for (int i = 0; i <= n; ++i) a[i] = sums[i];
    size = total;
}

// The logarithms in a loop of their own: with no vector values live across
// the calls, nothing is spilled around each one.
template <int n>
[[gnu::always_inline]] inline void writeLogsBody(const float* f, size_t count, const double* lambda, double uniformTerm,
                                                 double* logs) {
    double w[n + 1];
    for (int i = 0; i <= n; ++i) w[i] = lambda[i];
    for (size_t p = 0; p < count; ++p, f += n) {
        double t[n + 1];
        logs[p] = pixelSum<n>(f, w, uniformTerm, t);
    }
    for (size_t p = 0; p < count; ++p) logs[p] = std::log(logs[p]);
}

// The three loops of one build, from the macro's function attribute.
#define TESMAR_ESTEP_BUILD(Build, attribute)                                                                           \
    struct Build {                                                                                                     \
        template <int n>                                                                                               \
        attribute static void accumulate(const float* f, size_t count, const double* lambda, double uniformTerm,       \
                                         double* a, double& size) {                                                    \
            accumulateBody<n>(f, count, lambda, uniformTerm, nullptr, a, size);                                        \
        }                                                                                                              \
        template <int n>                                                                                               \
        attribute static void writeLogs(const float* f, size_t count, const double* lambda, double uniformTerm,        \
                                        double* logs) {                                                                \
            writeLogsBody<n>(f, count, lambda, uniformTerm, logs);                                                     \
        }                                                                                                              \
        template <int n>                                                                                               \
        attribute static void accumulateLogged(const float* f, size_t count, const double* lambda, double uniformTerm, \
                                               const double* logs, double* a, double& size) {                          \
            accumulateBody<n>(f, count, lambda, uniformTerm, logs, a, size);                                           \
        }                                                                                                              \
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
            {Build::template writeLogs<n>...},
            {Build::template accumulateLogged<n>...}};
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
