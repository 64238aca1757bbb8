// Output high-pass filter: second-order, 100 Hz cut-off (G.729 clause 4.2.5),
// without the fixed-point form's scaling by 2.
#pragma once

#include <span>

namespace corvane::g729a {

class HighPassFilter {
public:
    void Reset() { x1_ = x2_ = y1_ = y2_ = 0.0; }

    // Filters one sample; the memory runs on from call to call.
    double Step(double x0) {
        // Feedback terms first, as the floating-point reference sums them.
        const double y0 = y1_ * kA1 + y2_ * kA2 + x0 * kB0 + x1_ * kB1 + x2_ * kB2;
        x2_ = x1_;
        x1_ = x0;
        y2_ = y1_;
        y1_ = y0;
        return y0;
    }

    // Filters the samples in place.
    void Process(std::span<double> signal) {
        HighPassFilter local = *this; // lets the compiler keep the memory in registers
        for (double& sample : signal) sample = local.Step(sample);
        *this = local;
    }

    // The memory, for filters that run several of these in vector lanes.
    struct Memory {
        double x1, x2, y1, y2;
    };
    Memory GetMemory() const { return {x1_, x2_, y1_, y2_}; }
    void SetMemory(const Memory& m) {
        x1_ = m.x1;
        x2_ = m.x2;
        y1_ = m.y1;
        y2_ = m.y2;
    }

    static constexpr double kB0 = 0.93980581, kB1 = -1.8795834, kB2 = 0.93980581;
    static constexpr double kA1 = 1.9330735, kA2 = -0.93589199;

private:
    double x1_ = 0.0, x2_ = 0.0; // last two inputs
    double y1_ = 0.0, y2_ = 0.0; // last two outputs
};

} // namespace corvane::g729a
