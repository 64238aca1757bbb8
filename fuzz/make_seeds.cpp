// Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from
// the test fixtures: frames of the conformance vectors and small recordings
// built as the converter tests build them.
//
//   fuzz_make_seeds VECTORS_FOLDER CORPUS_FOLDER
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "fixtures.h"

namespace {

namespace fs = std::filesystem;
using corvane::testing::Bytes;
using corvane::testing::BuildRiff;
using corvane::testing::Chunk;
using corvane::testing::FormatPayload;
using corvane::testing::ReadFile;
using corvane::testing::WriteFile;

// Cuts short stretches out of the vector files and packs them as each fuzz target's input:
// flag-prefixed records for G.729A, plain 20-byte slots for G.723.1, and RIFF files behind an
// options byte for the converter. The plain decoder seeds are written first and then read back
// from the corpus folder to derive the variants decoded in runs, so that order must stay. The
// recordings reuse the vectors directly, along with the position of the first SID slot found for
// the G.723.1 seeds.
constexpr std::uint16_t kG729 = 0x0083;
constexpr std::uint16_t kG7231 = 0xA100;

// Clamps instead of failing: a start past the end gives an empty result, and count is compared
// with what remains, so that from + count can't overflow. From 50 bytes, start 40 and count 20
// give the last 10.
Bytes Slice(const Bytes& all, std::size_t from, std::size_t count) {
    from = std::min(from, all.size());
    count = std::min(count, all.size() - from);
    return Bytes(all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// 11-byte records: bad-frame flag, then the frame.
Bytes G729Records(const Bytes& frames, const Bytes& flags, std::size_t first, std::size_t count) {
    Bytes out;
    // Stops at the last whole frame, so a short vector gives fewer records: 35 bytes give 3.
    // Frames beyond the end of the flags count as good.
    for (std::size_t i = first; i < first + count && (i + 1) * 10 <= frames.size(); ++i) {
        out.push_back(i < flags.size() ? flags[i] : 0);
        out.insert(out.end(), frames.begin() + static_cast<std::ptrdiff_t>(i * 10),
                   frames.begin() + static_cast<std::ptrdiff_t>(i * 10 + 10));
    }
    return out;
}

// Two channels' frames alternating, `frameBytes` each.
Bytes Interleave(const Bytes& left, const Bytes& right, std::size_t frameBytes) {
    Bytes out;
    // Ends with the shorter channel and drops a partial frame, so that both channels have equally
    // many frames.
    for (std::size_t at = 0; at + frameBytes <= std::min(left.size(), right.size()); at += frameBytes) {
        out.insert(out.end(), left.begin() + static_cast<std::ptrdiff_t>(at),
                   left.begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
        out.insert(out.end(), right.begin() + static_cast<std::ptrdiff_t>(at),
                   right.begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
    }
    return out;
}

Bytes WithOptions(std::uint8_t options, Bytes recording) {
    recording.insert(recording.begin(), options);
    return recording;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_make_seeds VECTORS_FOLDER CORPUS_FOLDER\n");
        return 2;
    }
    const fs::path vectors = argv[1];
    const fs::path corpus = argv[2];

    // G.729A: a few frames of each kind of vector, with their bad-frame flags.
    const fs::path g729 = corpus / "g729a_decoder";
    for (const char* name : {"speech", "pitch", "fixed", "lspwarn", "parity", "tame"}) {
        WriteFile(g729 / name, G729Records(ReadFile(vectors / "g729a" / (std::string(name) + ".g729")), {}, 0, 24));
    }
    for (const char* name : {"erasure", "overflow"}) {
        const Bytes frames = ReadFile(vectors / "g729a" / (std::string(name) + ".g729"));
        const Bytes flags = ReadFile(vectors / "g729a" / (std::string(name) + ".bfi"));
        const auto firstBad = static_cast<std::size_t>(std::find(flags.begin(), flags.end(), 1) - flags.begin());
        WriteFile(g729 / name, G729Records(frames, flags, firstBad > 8 ? firstBad - 8 : 0, 24));
    }
    // The same records decoded in runs (a run ends every `every` frames) by
    // one to four decoders side by side.
    const auto inRuns = [](Bytes records, std::uint8_t decoders, std::size_t every) {
        for (std::size_t i = 0; i * 11 < records.size(); ++i) {
            if (i % every == every - 1) records[i * 11] |= 2;
        }
        records[0] |= static_cast<std::uint8_t>((decoders - 1) << 4);
        return records;
    };
    WriteFile(g729 / "speech-runs", inRuns(ReadFile(g729 / "speech"), 1, 5));
    WriteFile(g729 / "overflow-runs-pair", inRuns(ReadFile(g729 / "overflow"), 2, 7));
    WriteFile(g729 / "erasure-runs-three", inRuns(ReadFile(g729 / "erasure"), 3, 3));
    WriteFile(g729 / "lspwarn-runs-four", inRuns(ReadFile(g729 / "lspwarn"), 4, 10));

    // G.723.1: active frames of both kinds of vector, and the stretch of the
    // VAD call where comfort noise (SID and untransmitted frames) begins.
    const fs::path g7231 = corpus / "g7231_decoder";
    const Bytes vad = ReadFile(vectors / "g7231" / "call_a_vad.g7231");
    std::size_t firstSid = 0;
    while (firstSid * 20 < vad.size() && (vad[firstSid * 20] & 3) != 2) ++firstSid;
    WriteFile(g7231 / "call_a_vad-sid", Slice(vad, (firstSid > 6 ? firstSid - 6 : 0) * 20, 20 * 16));
    WriteFile(g7231 / "call_a_vad-start", Slice(vad, 0, 20 * 10));
    WriteFile(g7231 / "tones_novad", Slice(ReadFile(vectors / "g7231" / "tones_novad.g7231"), 0, 20 * 10));
    Bytes random = Slice(ReadFile(vectors / "g7231" / "random_active53.g7231"), 0, 20 * 10);
    random.push_back(0); // rate select 0
    WriteFile(g7231 / "random_active53-rate0", random);
    // The same slots decoded in runs (a run ends every `every` slots, and
    // every `erasedEvery`-th slot is erased) by one to four decoders side by
    // side.
    const auto slotsInRuns = [](Bytes slots, std::uint8_t decoders, std::size_t every, std::size_t erasedEvery) {
        for (std::size_t i = 0; (i + 1) * 20 <= slots.size(); ++i) {
            if (i % every == every - 1) slots[i * 20 + 19] |= 0x80;
            if (i % erasedEvery == erasedEvery - 1) {
                slots[i * 20 + 18] |= 0x40;
                slots[i * 20 + 19] |= 0x40;
            }
        }
        slots[0] = static_cast<std::uint8_t>((slots[0] & ~0x0c) | ((decoders - 1) << 2));
        return slots;
    };
    WriteFile(g7231 / "call_a_vad-start-runs", slotsInRuns(ReadFile(g7231 / "call_a_vad-start"), 1, 3, 7));
    WriteFile(g7231 / "call_a_vad-sid-runs-four", slotsInRuns(ReadFile(g7231 / "call_a_vad-sid"), 4, 5, 6));
    WriteFile(g7231 / "tones_novad-runs-pair", slotsInRuns(ReadFile(g7231 / "tones_novad"), 2, 4, 9));
    WriteFile(g7231 / "random_active53-runs-three", slotsInRuns(ReadFile(g7231 / "random_active53-rate0"), 3, 2, 5));

    // Recordings: an options byte, then the file.
    const fs::path recordings = corpus / "convert_recording";
    const Bytes speech = ReadFile(vectors / "g729a" / "speech.g729");
    const Bytes g729Mono = Slice(speech, 0, 200);
    const Bytes g729Stereo = Interleave(Slice(speech, 0, 100), Slice(speech, 1000, 100), 10);
    const Bytes g7231Mono = Slice(vad, 0, 200);
    const Bytes g7231Stereo = Interleave(Slice(vad, 0, 100), Slice(vad, firstSid * 20, 100), 20);
    const auto fmt = [](std::uint16_t tag, std::uint16_t channels, std::size_t size = 16) {
        const std::uint16_t frame = tag == kG729 ? 10 : 20;
        return Chunk{"fmt ", FormatPayload(tag, channels, static_cast<std::uint16_t>(frame * channels),
                                           tag == kG729 ? 1 : 0, size)};
    };
    struct Seed {
        const char* name;
        std::uint8_t options;
        Bytes file;
    };
    const std::vector<Seed> seeds{
        {"g729-mono", 0, BuildRiff({fmt(kG729, 1), {"data", g729Mono}})},
        {"g729-stereo-mixed-alaw", 1 | (1 << 1), BuildRiff({fmt(kG729, 2), {"data", g729Stereo}})},
        {"g7231-mono-ulaw", 2 << 1, BuildRiff({fmt(kG7231, 1), {"data", g7231Mono}})},
        {"g7231-stereo-older-output", 8, BuildRiff({fmt(kG7231, 2), {"data", g7231Stereo}})},
        {"g729-stereo-split-mulaw-older", 16 | 8 | (2 << 1), BuildRiff({fmt(kG729, 2), {"data", g729Stereo}})},
        {"g7231-mono-split", 16, BuildRiff({fmt(kG7231, 1), {"data", g7231Mono}})},
        {"g729-fact-list-odd", 0,
         BuildRiff({{"fact", {4, 0, 0, 0}}, fmt(kG729, 1, 20), {"LIST", Bytes(5, 'x')}, {"data", g729Mono}})},
        {"g729-data-size-ffffffff", 0, BuildRiff({fmt(kG729, 1), {"data", g729Mono}}, 0xFFFFFFFF)},
        {"g729-never-completed", 0, BuildRiff({fmt(kG729, 1), {"data", g729Mono}}, 0)},
        {"g729-empty-closed-with-list", 0, BuildRiff({fmt(kG729, 1), {"data", {}}, {"LIST", Bytes(10, 'x')}})},
        {"g729-no-wave-id", 0,
         [&] {
             Bytes b = BuildRiff({{"JUNK", Bytes(6, 0)}, fmt(kG729, 1), {"data", g729Mono}});
             std::memcpy(b.data() + 8, "EVAW", 4);
             return b;
         }()},
        {"pcm", 0, BuildRiff({{"fmt ", FormatPayload(1, 1, 2, 16)}, {"data", Bytes(64, 0)}})},
        // The same conversions again with every WAV encoding taken.
        {"g729-stereo-split-every-encoding", 16 | 32, BuildRiff({fmt(kG729, 2), {"data", g729Stereo}})},
        {"pcm-every-encoding", 32, BuildRiff({{"fmt ", FormatPayload(1, 1, 2, 16)}, {"data", Slice(speech, 0, 64)}})},
        {"alaw-stereo-mixed-every-encoding", 1 | 32,
         BuildRiff({{"fmt ", FormatPayload(6, 2, 2, 8)}, {"data", Slice(speech, 100, 300)}})},
    };
    for (const Seed& seed : seeds) WriteFile(recordings / seed.name, WithOptions(seed.options, seed.file));
    return 0;
}
