// An output stage that resamples: the samples of a recording at its own
// rate go in, and the sink behind it gets them at another rate, through
// libsoxr's very-high-quality converter (no dither on the 16-bit samples).
// Every output has exactly ResampledFrames(frames in) frames.
#pragma once

#include <cstdint>
#include <memory>

#include "convert/output/output_sink.h"

namespace corvane::convert {

// A sink that hands what is written to it, resampled to `rate` samples per
// second, to `inner`. Opened at the recording's rate, it opens `inner` at
// `rate`; a recording already at `rate` passes through untouched. Only
// where ResamplingAvailable().
std::unique_ptr<OutputSink> MakeResamplingSink(std::unique_ptr<OutputSink> inner, std::uint32_t rate);

} // namespace corvane::convert
