// libFuzzer target: the G.723.1 decoder on arbitrary 20-byte slots. Besides
// the shared post-conditions (DecodeG7231Slots), every input is decoded twice
// more, with the direct sums and with every filter chain run through the
// saturating operators: the two must give the same samples.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "codecs/g7231/decoder_state.h"
#include "targets.h"

namespace {

// Empty when the direct sums and the saturating chains agree on every slot.
std::string CompareDirectSums(std::span<const std::uint8_t> input) {
    using namespace corvane::g7231;
    DecoderState direct;
    DecoderState chains;
    chains.EnableDirectSums(false);
    std::array<std::int16_t, kFrameSamples> fast{};
    std::array<std::int16_t, kFrameSamples> reference{};
    for (std::size_t i = 0; i + kSlotBytes <= input.size(); i += kSlotBytes) {
        const std::span<const std::uint8_t, kSlotBytes> slot(input.data() + i, kSlotBytes);
        direct.DecodeFrame(slot, fast, false);
        chains.DecodeFrame(slot, reference, false);
        if (fast != reference) {
            return "direct sums differ from the saturating chains at slot " + std::to_string(i / kSlotBytes);
        }
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string problem = corvane::fuzz::DecodeG7231Slots({data, size});
    if (problem.empty()) problem = CompareDirectSums({data, size});
    if (!problem.empty()) {
        std::fprintf(stderr, "post-condition broken: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
