// Output high-pass filter: second-order, 100 Hz cut-off (G.729 clause 4.2.5),
// without the fixed-point form's scaling by 2.
#pragma once

#include <span>

namespace corvane::g729a {

class HighPassFilter {
public:
    void Reset() { x1_ = x2_ = y1_ = y2_ = 0.0; }

    // Filters the samples in place; the memory runs on across calls.
    void Process(std::span<double> signal);

private:
    double x1_ = 0.0, x2_ = 0.0; // last two inputs
    double y1_ = 0.0, y2_ = 0.0; // last two outputs
};

} // namespace corvane::g729a
