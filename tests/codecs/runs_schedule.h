// What the runs tests of both decoders share: their streams, how they cut
// them into calls (runs of changing lengths and single frames for one
// decoder, runs of changing lengths for decoders side by side), and what
// they compare.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "codecs/frame_run.h"

namespace corvane::runs_test {

// A stream of frames (kFrameBytes each, kFrameSamples samples) with a flag
// per frame that marks it erased.
template <std::size_t kFrameBytes, std::size_t kFrameSamples>
struct FrameStream {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<bool[]> erased; // one flag a frame

    // `bytes` named `name`, frame f erased where erased(f) holds.
    template <typename Erased>
    static FrameStream Make(std::string name, std::vector<std::uint8_t> bytes, Erased&& erased) {
        FrameStream s{std::move(name), std::move(bytes), nullptr};
        s.erased = std::make_unique<bool[]>(s.Frames() + 1);
        for (std::size_t f = 0; f < s.Frames(); ++f) s.erased[f] = erased(f);
        return s;
    }
    std::size_t Frames() const { return bytes.size() / kFrameBytes; }
    std::span<const std::uint8_t, kFrameBytes> Frame(std::size_t f) const {
        return std::span<const std::uint8_t, kFrameBytes>(bytes.data() + f * kFrameBytes, kFrameBytes);
    }
    // Frames [from, from + count) as a run writing into pcm.
    codecs::FrameRun Run(std::size_t from, std::size_t count, std::vector<std::int16_t>& pcm) const {
        return {std::span<const std::uint8_t>(bytes).subspan(from * kFrameBytes, count * kFrameBytes),
                std::span<std::int16_t>(pcm).subspan(from * kFrameSamples, count * kFrameSamples),
                std::span<const bool>(erased.get() + from, count)};
    }
};

// The lengths taken in turn until a stream ends: a run of n frames, or 0 for
// one DecodeFrame call.
struct Schedule {
    const char* name;
    std::vector<std::size_t> lengths;
};

// `frames` frames cut as `schedule` says: decodeFrame(f) for a 0,
// decodeRun(f, count) for a run (the last one cut at the end).
template <typename DecodeFrame, typename DecodeRun>
void FollowSchedule(std::size_t frames, const Schedule& schedule, DecodeFrame&& decodeFrame, DecodeRun&& decodeRun) {
    for (std::size_t f = 0, i = 0; f < frames; i = (i + 1) % schedule.lengths.size()) {
        const std::size_t length = schedule.lengths[i];
        if (length == 0) {
            decodeFrame(f);
            ++f;
            continue;
        }
        const std::size_t count = std::min(length, frames - f);
        decodeRun(f, count);
        f += count;
    }
}

// N streams of frames[i] frames decoded side by side in runs of `lengths`
// in turn until the longest ends: decode(from, count) with each stream's
// first frame and frame count (0 for a stream that has ended).
template <std::size_t N, typename Decode>
void SideBySide(const std::array<std::size_t, N>& frames, std::span<const std::size_t> lengths, Decode&& decode) {
    const std::size_t longest = *std::max_element(frames.begin(), frames.end());
    for (std::size_t f = 0, k = 0; f < longest; f += lengths[k], k = (k + 1) % lengths.size()) {
        std::array<std::size_t, N> from;
        std::array<std::size_t, N> count;
        for (std::size_t i = 0; i < N; ++i) {
            from[i] = std::min(f, frames[i]);
            count[i] = std::min(lengths[k], frames[i] - from[i]);
        }
        decode(from, count);
    }
}

// Five decoders (Decoder: either codec's public decoder) with the streams
// a, b, a, b, a, `frames` frames each by runs of `run` frames through
// DecodeFrameGroup (a group of four and one alone): each decoder's samples
// must be what alone(stream, pcm) gives decoding the stream by itself.
template <typename Decoder, typename Stream, typename Alone>
void ExpectGroupOfFiveAsAlone(const Stream& a, const Stream& b, std::size_t frames, std::size_t run,
                              std::size_t frameSamples, Alone&& alone) {
    const std::array<const Stream*, 5> streams{&a, &b, &a, &b, &a};
    std::array<Decoder, 5> decoders;
    std::array<Decoder*, 5> pointers;
    std::array<std::vector<std::int16_t>, 5> pcm;
    for (std::size_t i = 0; i < 5; ++i) {
        pointers[i] = &decoders[i];
        pcm[i].resize(frames * frameSamples);
    }
    for (std::size_t f = 0; f < frames; f += run) {
        std::array<codecs::FrameRun, 5> runs;
        for (std::size_t i = 0; i < 5; ++i) runs[i] = streams[i]->Run(f, run, pcm[i]);
        Decoder::DecodeFrameGroup(pointers, runs);
    }
    for (std::size_t i = 0; i < 5; ++i) {
        std::vector<std::int16_t> expected(frames * frameSamples);
        alone(*streams[i], expected);
        EXPECT_EQ(pcm[i], expected) << "decoder " << i;
    }
}

// The samples of the same stream decoded two ways must be equal.
inline void ExpectSameSamples(const std::vector<std::int16_t>& expected, const std::vector<std::int16_t>& decoded,
                              const std::string& what) {
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), decoded.begin(), decoded.end());
    EXPECT_TRUE(mismatch.first == expected.end() && mismatch.second == decoded.end())
        << what << ": first difference at sample " << (mismatch.first - expected.begin());
}

} // namespace corvane::runs_test
