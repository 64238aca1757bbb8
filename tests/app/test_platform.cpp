/*
 * Computes an expected output size in bytes: two blocks at two bytes per sample give 3244.
 */
#include "test_platform.h"

namespace corvane::app::test {

std::uintmax_t ExpectedOutputSize(int blocks, int bytesPerSample) {
    constexpr int kSamplesPerBlock = 10 * 80;
    return 44 + static_cast<std::uintmax_t>(blocks) * kSamplesPerBlock * bytesPerSample;
}

} // namespace corvane::app::test
