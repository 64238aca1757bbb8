// Decodes every G.729A conformance vector from a fresh decoder and compares
// the output with that of the floating-point reference decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "codecs/g729a/g729_decoder.h"
#include "vector_io.h"

namespace corvane::g729a {
namespace {

using test::ReadBytes;
using test::ReadPcm;
using test::VectorPath;

struct VectorCase {
    const char* name;
    bool hasBadFrameFlags;
};

void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const testing::TestParamInfo<VectorCase>& info) { return info.param.name; }

class G729ConformanceTest : public testing::TestWithParam<VectorCase> {};

TEST_P(G729ConformanceTest, MatchesReferenceOutput) {
    const VectorCase& c = GetParam();
    const std::vector<std::uint8_t> bits = ReadBytes(VectorPath(std::string(c.name) + ".g729"));
    const std::vector<std::int16_t> expected = ReadPcm(VectorPath(std::string(c.name) + ".pcm"));
    std::vector<std::uint8_t> badFrames;
    if (c.hasBadFrameFlags) badFrames = ReadBytes(VectorPath(std::string(c.name) + ".bfi"));

    const std::size_t frames = bits.size() / kFrameBytes;
    ASSERT_GT(frames, 0u);
    ASSERT_EQ(expected.size(), frames * kFrameSamples);
    if (c.hasBadFrameFlags) {
        ASSERT_EQ(badFrames.size(), frames);
    }

    G729Decoder decoder;
    decoder.SetDiagnosticHook([](std::string_view) {});
    std::vector<std::int16_t> decoded(frames * kFrameSamples);
    for (std::size_t f = 0; f < frames; ++f) {
        decoder.DecodeFrame(std::span<const std::uint8_t, kFrameBytes>(bits.data() + f * kFrameBytes, kFrameBytes),
                            std::span<std::int16_t, kFrameSamples>(decoded.data() + f * kFrameSamples, kFrameSamples),
                            c.hasBadFrameFlags && badFrames[f] != 0);
    }

    std::size_t identical = 0;
    double signal = 0.0, noise = 0.0;
    std::size_t firstDifference = decoded.size();
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const double e = expected[i], d = decoded[i] - e;
        if (d == 0) {
            ++identical;
        } else if (firstDifference == decoded.size()) {
            firstDifference = i;
        }
        signal += e * e;
        noise += d * d;
    }
    const double identicalShare = static_cast<double>(identical) / static_cast<double>(decoded.size());
    const double snr = noise == 0.0 ? INFINITY : 10.0 * std::log10(signal / noise);
    RecordProperty("identical_percent", std::to_string(100.0 * identicalShare));
    RecordProperty("snr_db", std::to_string(snr));
    std::printf("%-10s %8zu samples  identical %8.4f %%  SNR %s dB\n", c.name, decoded.size(), 100.0 * identicalShare,
                std::isinf(snr) ? "inf" : std::to_string(snr).c_str());
    EXPECT_GE(identicalShare, 0.999) << "first difference at sample " << firstDifference;
    EXPECT_GE(snr, 80.0);
}

INSTANTIATE_TEST_SUITE_P(G729Vectors, G729ConformanceTest,
                         testing::Values(VectorCase{"algthm", false}, VectorCase{"call_a", false},
                                         VectorCase{"erasure", true}, VectorCase{"fixed", false},
                                         VectorCase{"lsp", false}, VectorCase{"lspwarn", false},
                                         VectorCase{"overflow", true}, VectorCase{"parity", false},
                                         VectorCase{"pitch", false}, VectorCase{"speech", false},
                                         VectorCase{"tame", false}, VectorCase{"test", false}),
                         CaseName);

} // namespace
} // namespace corvane::g729a
