// The expectation-maximisation fit of the mixing weights, depth by depth, and
// its report lines.

#include "compress/weight_estimation.h"

#include <cmath>
#include <string>

#include "common/messages.h"

namespace tesmar {

namespace {

constexpr double firstPassMarker = 2147483647.0;

// The E step over the n floats per pixel of one depth group, with the depth
// fixed at compile time so that the n + 1 products, quotients and sums of a
// pixel become vector operations. Every value is still formed as the stated
// expression: t[i] = w[i] * f[i-1], s summed in increasing i, a[i] += t[i] / s
// and size -= ln(s) in raster order; only independent lanes run side by side.
template <int n>
[[gnu::always_inline]] inline double accumulateGroupBody(const float* f, size_t count, const double* lambda,
                                                         double uniformTerm, double* a) {
    double w[n + 1];
    double sums[n + 1];
    for (int i = 0; i <= n; ++i) {
        w[i] = lambda[i];
        sums[i] = 0.0;
    }
    double size = 0.0;
    for (size_t p = 0; p < count; ++p, f += n) {
        double t[n + 1];
        t[0] = uniformTerm;
        for (int i = 1; i <= n; ++i) t[i] = w[i] * double(f[i - 1]);
        double s = t[0];
        for (int i = 1; i <= n; ++i) s += t[i];
        for (int i = 0; i <= n; ++i) sums[i] += t[i] / s;
        size -= std::log(s);
    }
    for (int i = 0; i <= n; ++i) a[i] = sums[i];
    return size;
}

template <int n>
double accumulateGroup(const float* f, size_t count, const double* lambda, double uniformTerm, double* a) {
    return accumulateGroupBody<n>(f, count, lambda, uniformTerm, a);
}
// Processor-specific widths exist on x86 only; elsewhere the plain build is
// the only one.
#if defined(__x86_64__) || defined(__i386__)
template <int n>
[[gnu::target("avx2")]] double accumulateGroupAvx2(const float* f, size_t count, const double* lambda,
                                                   double uniformTerm, double* a) {
    return accumulateGroupBody<n>(f, count, lambda, uniformTerm, a);
}
template <int n>
[[gnu::target("avx512f")]] double accumulateGroupAvx512(const float* f, size_t count, const double* lambda,
                                                        double uniformTerm, double* a) {
    return accumulateGroupBody<n>(f, count, lambda, uniformTerm, a);
}
#endif

using GroupAccumulator = double (*)(const float*, size_t, const double*, double, double*);
using Accumulators = std::array<GroupAccumulator, 8>;

Accumulators accumulatorsForThisProcessor() {
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx512f")) {
        return {accumulateGroupAvx512<0>, accumulateGroupAvx512<1>, accumulateGroupAvx512<2>, accumulateGroupAvx512<3>,
                accumulateGroupAvx512<4>, accumulateGroupAvx512<5>, accumulateGroupAvx512<6>, accumulateGroupAvx512<7>};
    }
    if (__builtin_cpu_supports("avx2")) {
        return {accumulateGroupAvx2<0>, accumulateGroupAvx2<1>, accumulateGroupAvx2<2>, accumulateGroupAvx2<3>,
                accumulateGroupAvx2<4>, accumulateGroupAvx2<5>, accumulateGroupAvx2<6>, accumulateGroupAvx2<7>};
    }
#endif
    return {accumulateGroup<0>, accumulateGroup<1>, accumulateGroup<2>, accumulateGroup<3>,
            accumulateGroup<4>, accumulateGroup<5>, accumulateGroup<6>, accumulateGroup<7>};
}

// One E and M step over the pixels of depth n. Returns the code size in bits
// under the weights the pass used; lambda becomes the new weights.
double estimationPass(const Accumulators& accumulators, const DepthGroups& records, int n,
                      double reciprocalColours, std::array<double, 8>& lambda, double (&a)[8]) {
    const size_t count = records.pixels[size_t(n)];
    // t[0] = w_0 * (1/C) is the same for every pixel of the group.
    const double uniformTerm = lambda[0] * reciprocalColours;
    const double size = accumulators[size_t(n)](records.frequencies[size_t(n)].data(), count, lambda.data(),
                                                uniformTerm, a);
    if (count > 0) {
        for (int i = 0; i <= n; ++i) a[i] = a[i] / double(count);
        double residue = 1.0;
        for (int i = 0; i <= n; ++i) residue -= a[i];
        // The rounding residue goes to the context weights only.
        for (int i = 1; i <= n; ++i) a[i] += residue / double(n);
        for (int i = 1; i <= n; ++i) {
            if (a[i] < 0.0) a[i] = 0.0;
        }
    }
    return size;
}

}  // namespace

LambdaTable estimateLambdas(const DepthGroups& records, int colours, int iterationLimit,
                            double convergenceThreshold, Console& console) {
    console.write(msg::interpolationHeader);
    const double reciprocalColours = 1.0 / double(colours);
    LambdaTable lambda{};
    for (int n = 0; n < 8; ++n) {
        for (int i = 0; i <= n; ++i) lambda[size_t(n)][size_t(i)] = 1.0 / double(n + 1);
    }

    const Accumulators accumulators = accumulatorsForThisProcessor();
    double total = 0.0;
    for (int n = 0; n < 8; ++n) {
        double previous = firstPassMarker;
        double size = 0.0;
        for (int passes = 0;;) {
            double a[8];
            size = estimationPass(accumulators, records, n, reciprocalColours, lambda[size_t(n)], a);
            std::string line;
            if (previous == firstPassMarker) {
                line += formatText("%d-gram : %d dot\n", n, int(records.pixels[size_t(n)]));
            }
            line += msg::lambda;
            line += "=(";
            for (int i = 0; i <= n; ++i) {
                line += formatText(i < n ? "%6.4f " : "%6.4f", a[i]);
                lambda[size_t(n)][size_t(i)] = a[i];
            }
            size = size / std::log(2.0);
            line += formatText(") size:%6.2f", (total + size) / 8.0);
            if (n <= 6) {
                line += '+';
                line += msg::alpha;
            }
            line += '\n';
            console.write(line);

            ++passes;
            if (passes >= iterationLimit) break;
            if (previous - size < convergenceThreshold * 8.0) break;
            previous = size;
        }
        total += size;
    }
    return lambda;
}

}  // namespace tesmar
