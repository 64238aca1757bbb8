/*
 * Filters a block in place with a second-order recursion, carrying the last two inputs and outputs
 * between calls.
 */
#include "codecs/g729a/high_pass.h"

namespace corvane::g729a {

namespace {

constexpr double kB0 = 0.93980581, kB1 = -1.8795834, kB2 = 0.93980581;
constexpr double kA1 = 1.9330735, kA2 = -0.93589199;

} // namespace

void HighPassFilter::Process(std::span<double> signal) {
    double x1 = x1_, x2 = x2_, y1 = y1_, y2 = y2_;
    for (double& sample : signal) {
        // Keep the input, because sample is overwritten below while x1 must receive the unfiltered
        // value.
        const double x0 = sample;
        // Feedback terms first, as the floating-point reference sums them.
        const double y0 = y1 * kA1 + y2 * kA2 + x0 * kB0 + x1 * kB1 + x2 * kB2;
        sample = y0;
        x2 = x1;
        x1 = x0;
        y2 = y1;
        y1 = y0;
    }
    x1_ = x1;
    x2_ = x2;
    y1_ = y1;
    y2_ = y2;
}

} // namespace corvane::g729a
