// libFuzzer target: the G.723.1 decoder on arbitrary 20-byte slots.
#include <cstdio>
#include <cstdlib>

#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = corvane::fuzz::DecodeG7231Slots({data, size});
    if (!problem.empty()) {
        std::fprintf(stderr, "post-condition broken: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
