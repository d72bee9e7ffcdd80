// The expectation-maximisation fit of the mixing weights, depth by depth, and
// its report lines.

#include "format1/weight_estimation.h"

#include <cmath>
#include <string>

#include "common/messages.h"
#include "format1/estep_runner.h"

namespace tesmar {

namespace {

constexpr double firstPassMarker = 2147483647.0;

// One E and M step over the pixels of depth n. Returns the code size in bits
// under the weights the pass used; lambda becomes the new weights.
double estimationPass(EStepRunner& eStep, const DepthGroups& records, int n, double reciprocalColours,
                      std::array<double, 8>& lambda, double (&a)[8]) {
    const size_t count = records.pixels[size_t(n)];
    // t[0] = w_0 * (1/C) is the same for every pixel of the group.
    const double uniformTerm = lambda[0] * reciprocalColours;
    const double size = eStep.accumulate(n, lambda.data(), uniformTerm, a);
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

LambdaTable estimateLambdas(const DepthGroups& records, int colours, int iterationLimit, double convergenceThreshold,
                            int threads, Console& console, const ChunkHook& beforeChunk) {
    console.write(msg::interpolationHeader);
    const double reciprocalColours = 1.0 / double(colours);
    LambdaTable lambda{};
    for (int n = 0; n < 8; ++n) {
        for (int i = 0; i <= n; ++i) lambda[size_t(n)][size_t(i)] = 1.0 / double(n + 1);
    }

    EStepRunner eStep(records, threads, beforeChunk);
    double total = 0.0;
    for (int n = 0; n < 8; ++n) {
        double previous = firstPassMarker;
        double size = 0.0;
        for (int passes = 0;;) {
            double a[8];
            size = estimationPass(eStep, records, n, reciprocalColours, lambda[size_t(n)], a);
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
            console.writeShiftJis(line);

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
