// Decodes every conformance vector of both codecs on each instruction path
// (the SSE2 baseline, and AVX2 where the processor runs it) and compares the
// output with the reference's, sample for sample; prints the number of
// differing samples per vector and path and exits 1 if any differs. It is also the workload for
// instruction counts: `valgrind --tool=callgrind decode_vectors g7231` counts
// the G.723.1 decoder alone (bench/README.md).
//
// Vectors of both codecs are decoded in each of the decoder's forms
// (DecodeFrame, and runs of frames on one, two and four decoders), or the
// one named.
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

// Each decoder's forms: frame by frame, runs of a block's frames (the
// block layer's: 10 G.729A, 5 G.723.1 frames), and the lanes on each of two
// and of four decoders decoded together in such runs.
enum class Form { kFrame, kRuns, kPairs, kGroup };
constexpr std::pair<Form, const char*> kForms[] = {
    {Form::kFrame, "frame"}, {Form::kRuns, "runs"}, {Form::kPairs, "pairs"}, {Form::kGroup, "group"}};

// N decoders (State: either codec's DecoderState), each on the same stream
// in runs of `run` frames.
template <typename State, std::size_t N>
std::size_t CheckRuns(const std::vector<std::uint8_t>& bits, const std::vector<bool>& bad,
                      const std::vector<std::int16_t>& expected, SimdPath path, std::size_t frameBytes,
                      std::size_t frameSamples, std::size_t run) {
    const std::size_t frames = bits.size() / frameBytes;
    std::array<State, N> decoders;
    std::array<State*, N> pointers;
    std::array<std::vector<std::int16_t>, N> decoded;
    const std::unique_ptr<bool[]> flags = std::make_unique<bool[]>(frames + 1);
    for (std::size_t f = 0; f < frames; ++f) flags[f] = f < bad.size() && bad[f];
    for (std::size_t d = 0; d < N; ++d) {
        decoders[d].SetSimdPath(path);
        pointers[d] = &decoders[d];
        decoded[d].resize(frames * frameSamples);
    }
    for (std::size_t f = 0; f < frames; f += run) {
        const std::size_t count = std::min(run, frames - f);
        std::array<typename State::FrameRun, N> runs;
        for (std::size_t d = 0; d < N; ++d) {
            runs[d] = {std::span<const std::uint8_t>(bits).subspan(f * frameBytes, count * frameBytes),
                       std::span<std::int16_t>(decoded[d]).subspan(f * frameSamples, count * frameSamples),
                       std::span<const bool>(flags.get() + f, count)};
        }
        State::template DecodeRuns<N>(pointers, runs);
    }
    std::size_t differences = 0;
    for (const std::vector<std::int16_t>& d : decoded) differences += Differences(d, expected);
    return differences;
}

// One vector in one form: `Decode(decoder, frame, pcm, bad)` decodes frame
// by frame.
template <typename State, std::size_t kFrameBytes, std::size_t kFrameSamples, std::size_t kRun, typename Decode>
std::size_t Check(const std::vector<std::uint8_t>& bits, const std::vector<bool>& bad,
                  const std::vector<std::int16_t>& expected, SimdPath path, Form form, Decode&& decode) {
    switch (form) {
    case Form::kRuns:
        return CheckRuns<State, 1>(bits, bad, expected, path, kFrameBytes, kFrameSamples, kRun);
    case Form::kPairs:
        return CheckRuns<State, 2>(bits, bad, expected, path, kFrameBytes, kFrameSamples, kRun);
    case Form::kGroup:
        return CheckRuns<State, 4>(bits, bad, expected, path, kFrameBytes, kFrameSamples, kRun);
    case Form::kFrame:
        break;
    }
    const std::size_t frames = bits.size() / kFrameBytes;
    std::vector<std::int16_t> decoded(frames * kFrameSamples);
    State decoder;
    decoder.SetSimdPath(path);
    for (std::size_t f = 0; f < frames; ++f) {
        decode(decoder, std::span<const std::uint8_t, kFrameBytes>(bits.data() + f * kFrameBytes, kFrameBytes),
               std::span<std::int16_t, kFrameSamples>(decoded.data() + f * kFrameSamples, kFrameSamples),
               f < bad.size() && bad[f]);
    }
    return Differences(decoded, expected);
}

std::size_t CheckVector(std::string_view codec, const std::filesystem::path& base, SimdPath path, Form form) {
    const std::vector<std::int16_t> expected = ReadPcm(base.string() + ".pcm");
    auto decode = [](auto& decoder, auto frame, auto pcm, bool bad) { decoder.DecodeFrame(frame, pcm, bad); };
    if (codec == "g7231") {
        using namespace corvane::g7231;
        return Check<DecoderState, kSlotBytes, kFrameSamples, 5>(ReadBytes(base.string() + ".g7231"), {}, expected,
                                                                 path, form, decode);
    }
    using namespace corvane::g729a;
    const std::vector<std::uint8_t> badBytes = ReadBytes(base.string() + ".bfi");
    return Check<DecoderState, kFrameBytes, kFrameSamples, 10>(ReadBytes(base.string() + ".g729"),
                                                               std::vector<bool>(badBytes.begin(), badBytes.end()),
                                                               expected, path, form, decode);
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
                for (const auto& [form, formName] : kForms) {
                    if (!onlyForm.empty() && onlyForm != formName) continue;
                    const std::size_t differences = CheckVector(codec, base, path, form);
                    std::printf("%s %s (%s, %s): %zu differing samples\n", codec, base.filename().c_str(), pathName,
                                formName, differences);
                    total += differences;
                }
            }
        }
    }
    return total == 0 ? 0 : 1;
}
