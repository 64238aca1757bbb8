// The instruction sets the decoders' speed paths are built for, and the
// processor's support for them, found once at run time. SSE2 is the x86-64
// baseline the whole program is compiled for; functions marked
// CORVANE_TARGET_AVX2 are further copies of a speed path compiled for AVX2
// (never FMA: a fused multiply-add would change the floating-point results).
// Each decoder picks its path when it is made; tests force each path and
// compare the bits.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <cpuid.h>
#define CORVANE_HAVE_AVX2_PATH 1
#define CORVANE_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define CORVANE_HAVE_AVX2_PATH 0
#define CORVANE_TARGET_AVX2
#endif

// On a lambda given to RunOn: its body is compiled into each path's copy.
#define CORVANE_SIMD_BODY __attribute__((always_inline))

namespace corvane::codecs {

enum class SimdPath { kBaseline, kAvx2 };

// Whether the processor runs AVX2 and the operating system saves its
// registers (cpuid leaves 1 and 7, xgetbv), checked once.
inline bool CpuHasAvx2() {
#if CORVANE_HAVE_AVX2_PATH
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
        constexpr unsigned kOsXsave = 1u << 27;
        constexpr unsigned kAvx = 1u << 28;
        if ((c & kOsXsave) == 0 || (c & kAvx) == 0) return false;
        unsigned low = 0, high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        if ((low & 6u) != 6u) return false; // XMM and YMM state
        if (__get_cpuid_max(0, nullptr) < 7) return false;
        __cpuid_count(7, 0, a, b, c, d);
        constexpr unsigned kAvx2 = 1u << 5;
        return (b & kAvx2) != 0;
    }();
    return has;
#else
    return false;
#endif
}

// The fastest path this processor runs.
inline SimdPath BestSimdPath() { return CpuHasAvx2() ? SimdPath::kAvx2 : SimdPath::kBaseline; }

// `wanted` if this processor runs it, else the baseline.
inline SimdPath SupportedSimdPath(SimdPath wanted) {
    return wanted == SimdPath::kAvx2 && !CpuHasAvx2() ? SimdPath::kBaseline : wanted;
}

#if CORVANE_HAVE_AVX2_PATH
template <typename Body>
CORVANE_TARGET_AVX2 inline auto RunAvx2(Body& body) {
    return body();
}
#endif

// body() on `path`: a lambda marked CORVANE_SIMD_BODY is inlined into both
// the baseline call and the AVX2 copy, so the same source is compiled for
// each instruction set.
template <typename Body>
inline auto RunOn(SimdPath path, Body&& body) {
#if CORVANE_HAVE_AVX2_PATH
    if (path == SimdPath::kAvx2) return RunAvx2(body);
#endif
    (void)path;
    return body();
}

} // namespace corvane::codecs
