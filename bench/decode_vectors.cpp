// Decodes every conformance vector of both codecs on each instruction path
// (the SSE2 baseline, and AVX2 where the processor runs it) and compares the
// output with the reference's, sample for sample; prints the number of
// differing samples per vector and path and exits 1 if any differs. It is also the workload for
// instruction counts: `valgrind --tool=callgrind decode_vectors g7231` counts
// the G.723.1 decoder alone (bench/README.md).
//
// G.729A vectors are decoded in each of the decoder's forms (DecodeFrame, and
// runs of frames on one, two and four decoders), or the one named.
//
//   decode_vectors [g729a|g7231] [vector folder] [baseline|avx2] [frame|runs|pairs|group]
#include <algorithm>
#include <array>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codecs/g7231/decoder_state.h"
#include "codecs/g729a/decoder_state.h"
#include "codecs/simd_path.h"

namespace {

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::int16_t> ReadPcm(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    std::vector<std::int16_t> pcm(bytes.size() / 2);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return pcm;
}

std::size_t Differences(const std::vector<std::int16_t>& decoded, const std::vector<std::int16_t>& expected) {
    if (decoded.size() != expected.size()) return decoded.size() + expected.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) count += decoded[i] != expected[i] ? 1 : 0;
    return count;
}

using corvane::codecs::SimdPath;

std::size_t CheckG7231(const std::filesystem::path& base, SimdPath path) {
    using namespace corvane::g7231;
    const std::vector<std::uint8_t> stream = ReadBytes(base.string() + ".g7231");
    const std::vector<std::int16_t> expected = ReadPcm(base.string() + ".pcm");
    const std::size_t frames = stream.size() / kSlotBytes;
    std::vector<std::int16_t> decoded(frames * kFrameSamples);
    DecoderState decoder;
    decoder.SetSimdPath(path);
    for (std::size_t f = 0; f < frames; ++f) {
        decoder.DecodeFrame(std::span<const std::uint8_t, kSlotBytes>(stream.data() + f * kSlotBytes, kSlotBytes),
                            std::span<std::int16_t, kFrameSamples>(decoded.data() + f * kFrameSamples, kFrameSamples),
                            false);
    }
    return Differences(decoded, expected);
}

// The G.729A decoder's forms: frame by frame, runs of ten frames (the block
// layer's), and the vector on each of two and of four decoders decoded
// together in runs of ten.
enum class G729Form { kFrame, kRuns, kPairs, kGroup };
constexpr std::pair<G729Form, const char*> kG729Forms[] = {
    {G729Form::kFrame, "frame"}, {G729Form::kRuns, "runs"}, {G729Form::kPairs, "pairs"}, {G729Form::kGroup, "group"}};

template <std::size_t N>
std::size_t CheckG729aRuns(const std::vector<std::uint8_t>& bits, const std::vector<bool>& bad,
                           const std::vector<std::int16_t>& expected, SimdPath path) {
    using namespace corvane::g729a;
    constexpr std::size_t kRun = 10;
    const std::size_t frames = bits.size() / kFrameBytes;
    std::array<DecoderState, N> decoders;
    std::array<DecoderState*, N> pointers;
    std::array<std::vector<std::int16_t>, N> decoded;
    const std::unique_ptr<bool[]> flags = std::make_unique<bool[]>(frames + 1);
    for (std::size_t f = 0; f < frames; ++f) flags[f] = f < bad.size() && bad[f];
    for (std::size_t d = 0; d < N; ++d) {
        decoders[d].SetSimdPath(path);
        pointers[d] = &decoders[d];
        decoded[d].resize(frames * kFrameSamples);
    }
    for (std::size_t f = 0; f < frames; f += kRun) {
        const std::size_t count = std::min(kRun, frames - f);
        std::array<DecoderState::FrameRun, N> runs;
        for (std::size_t d = 0; d < N; ++d) {
            runs[d] = {std::span<const std::uint8_t>(bits).subspan(f * kFrameBytes, count * kFrameBytes),
                       std::span<std::int16_t>(decoded[d]).subspan(f * kFrameSamples, count * kFrameSamples),
                       std::span<const bool>(flags.get() + f, count)};
        }
        DecoderState::DecodeRuns<N>(pointers, runs);
    }
    std::size_t differences = 0;
    for (const std::vector<std::int16_t>& d : decoded) differences += Differences(d, expected);
    return differences;
}

std::size_t CheckG729a(const std::filesystem::path& base, SimdPath path, G729Form form) {
    using namespace corvane::g729a;
    const std::vector<std::uint8_t> bits = ReadBytes(base.string() + ".g729");
    const std::vector<std::int16_t> expected = ReadPcm(base.string() + ".pcm");
    const std::vector<std::uint8_t> badBytes = ReadBytes(base.string() + ".bfi");
    const std::vector<bool> bad(badBytes.begin(), badBytes.end());
    const std::size_t frames = bits.size() / kFrameBytes;
    switch (form) {
    case G729Form::kRuns:
        return CheckG729aRuns<1>(bits, bad, expected, path);
    case G729Form::kPairs:
        return CheckG729aRuns<2>(bits, bad, expected, path);
    case G729Form::kGroup:
        return CheckG729aRuns<4>(bits, bad, expected, path);
    case G729Form::kFrame:
        break;
    }
    std::vector<std::int16_t> decoded(frames * kFrameSamples);
    DecoderState decoder;
    decoder.SetSimdPath(path);
    for (std::size_t f = 0; f < frames; ++f) {
        decoder.DecodeFrame(std::span<const std::uint8_t, kFrameBytes>(bits.data() + f * kFrameBytes, kFrameBytes),
                            std::span<std::int16_t, kFrameSamples>(decoded.data() + f * kFrameSamples, kFrameSamples),
                            f < bad.size() && bad[f]);
    }
    return Differences(decoded, expected);
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view only = argc > 1 ? argv[1] : "";
    const std::filesystem::path root = argc > 2 && *argv[2] != 0 ? argv[2] : CORVANE_TEST_DATA_DIR "/vectors";
    std::vector<std::pair<SimdPath, const char*>> paths{{SimdPath::kBaseline, "baseline"}};
    if (corvane::codecs::CpuHasAvx2()) paths.emplace_back(SimdPath::kAvx2, "avx2");
    if (argc > 3) std::erase_if(paths, [&](const auto& p) { return std::string_view(p.second) != argv[3]; });
    const std::string_view onlyForm = argc > 4 ? argv[4] : "";
    std::size_t total = 0;
    for (const auto& [codec, extension] : {std::pair{"g729a", ".g729"}, std::pair{"g7231", ".g7231"}}) {
        if (!only.empty() && only != codec) continue;
        std::vector<std::filesystem::path> bases;
        for (const auto& entry : std::filesystem::directory_iterator(root / codec)) {
            if (entry.path().extension() == extension) bases.push_back(entry.path().parent_path() / entry.path().stem());
        }
        std::sort(bases.begin(), bases.end());
        for (const auto& base : bases) {
            for (const auto& [path, pathName] : paths) {
                if (std::string_view(codec) == "g7231") {
                    const std::size_t differences = CheckG7231(base, path);
                    std::printf("%s %s (%s): %zu differing samples\n", codec, base.filename().c_str(), pathName,
                                differences);
                    total += differences;
                    continue;
                }
                for (const auto& [form, formName] : kG729Forms) {
                    if (!onlyForm.empty() && onlyForm != formName) continue;
                    const std::size_t differences = CheckG729a(base, path, form);
                    std::printf("%s %s (%s, %s): %zu differing samples\n", codec, base.filename().c_str(), pathName,
                                formName, differences);
                    total += differences;
                }
            }
        }
    }
    return total == 0 ? 0 : 1;
}
