// libFuzzer target: the G.729A decoder on arbitrary frames and bad-frame flags.
#include <cstdio>
#include <cstdlib>

#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = corvane::fuzz::DecodeG729Frames({data, size});
    if (!problem.empty()) {
        std::fprintf(stderr, "post-condition broken: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
