// libFuzzer target: one recording of arbitrary bytes through the converter.
#include <cstdio>
#include <cstdlib>

#include "fixtures.h"
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One work folder for the whole process, removed when it ends.
    static const corvane::testing::TempFolder work;
    const std::string problem = corvane::fuzz::ConvertOneRecording({data, size}, work.path());
    if (!problem.empty()) {
        std::fprintf(stderr, "post-condition broken: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
