/*
 * Turns blocks of G.729A or G.723.1 frames into 16-bit PCM by two routes. The direct routines
 * check a block's size, split two channels' alternating frames, decode them and join the samples
 * in one call. The grouped route spreads this over several calls: BlockRound::Add splits a block
 * into the caller's BlockRuns and queues views into it, Decode runs what is queued, and JoinBlock
 * then writes each block's samples. A round therefore goes Clear, Add, Decode, JoinBlock, with
 * each BlockRuns staying in place throughout. Speech decoders carry state between frames, so a
 * stream's blocks must reach its decoder in order.
 */
#include "block.h"

#include <algorithm>

namespace corvane::convert {

namespace {

using g729a::G729Decoder;
using g7231::G7231Decoder;

// One channel's frames (at most 100 bytes), taken out of a block.
using ChannelFrames = std::array<std::uint8_t, kChannelBlockBytes>;

// True when `bytes` is a positive whole number of `unit`s, at most `most`.
constexpr bool WholeUnits(std::size_t bytes, std::size_t unit, std::size_t most) {
    // Zero needs its own test because 0 % unit is 0. With unit 20 and most 200, 40 passes while 0,
    // 50 and 220 fail.
    return bytes > 0 && bytes <= most && bytes % unit == 0;
}

// No frame count is passed: it follows from the span sizes, so the caller cuts pcm to exactly the
// frames' samples.
void DecodeG729Channel(std::span<const std::uint8_t> frames, std::span<std::int16_t> pcm, G729Decoder& decoder) {
    decoder.DecodeFrames(frames, pcm);
}

void DecodeG7231Channel(std::span<const std::uint8_t> frames, std::span<std::int16_t> pcm,
                        G7231Decoder& decoder) {
    decoder.DecodeFrames(frames, pcm);
}

// Two channels' frames, decoded side by side: each channel's samples are
// those of decoding it alone.
void DecodeG729Channels(std::span<const std::uint8_t> firstFrames, std::span<const std::uint8_t> secondFrames,
                        std::span<std::int16_t> firstPcm, std::span<std::int16_t> secondPcm, G729Decoder& first,
                        G729Decoder& second) {
    // Decoders and runs are matched by index, so both arrays must list the channels in the same
    // order.
    const std::array<G729Decoder*, 2> decoders{&first, &second};
    // Giving just frames and samples leaves the erasure flags empty, which means that no frame is
    // treated as erased.
    const std::array<G729Decoder::FrameRun, 2> runs{{{firstFrames, firstPcm}, {secondFrames, secondPcm}}};
    G729Decoder::DecodeFrameGroup(decoders, runs);
}

// Works as its G.729A counterpart does; the samples land in firstPcm and secondPcm, since the runs
// are views of the caller's buffers.
void DecodeG7231Channels(std::span<const std::uint8_t> firstFrames, std::span<const std::uint8_t> secondFrames,
                         std::span<std::int16_t> firstPcm, std::span<std::int16_t> secondPcm, G7231Decoder& first,
                         G7231Decoder& second) {
    const std::array<G7231Decoder*, 2> decoders{&first, &second};
    const std::array<G7231Decoder::FrameRun, 2> runs{{{firstFrames, firstPcm}, {secondFrames, secondPcm}}};
    G7231Decoder::DecodeFrameGroup(decoders, runs);
}

// Splits two channels' frames: even positions to the first channel, odd
// positions to the second, keeping their order.
void SplitChannels(std::span<const std::uint8_t> block, std::size_t frameBytes, ChannelFrames& first,
                   ChannelFrames& second) {
    // A trailing partial frame would be dropped here, and an odd last frame would go to the first
    // channel; callers have already required whole frame pairs. The block may hold at most 200
    // bytes, as each channel array takes 100.
    const std::size_t frames = block.size() / frameBytes;
    for (std::size_t p = 0; p < frames; ++p) {
        auto& channel = (p % 2 == 0) ? first : second;
        // With 10-byte frames, position 3 is the second channel's frame 1: bytes 30 to 39 of the
        // block go to bytes 10 to 19 of that channel.
        std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(p * frameBytes), frameBytes,
                    channel.begin() + static_cast<std::ptrdiff_t>((p / 2) * frameBytes));
    }
}

// The length of first sets the sample count, so second must be at least as long. The result is in
// bytes, not samples.
std::size_t JoinChannels(std::span<const std::int16_t> first, std::span<const std::int16_t> second,
                         std::span<std::int16_t> output, bool mix) {
    const std::size_t samples = first.size();
    if (mix) {
        // The mean of two 16-bit samples fits 16 bits, so no clamping is needed: 32767 and 32767
        // give 32767, while -1 and -2 give -1.
        for (std::size_t j = 0; j < samples; ++j) output[j] = MixSamples(first[j], second[j]);
        return samples * 2;
    }
    for (std::size_t j = 0; j < samples; ++j) {
        output[2 * j] = first[j];
        output[2 * j + 1] = second[j];
    }
    // Each pair is two samples of two bytes: 80 samples per channel return 320 bytes.
    return samples * 4;
}

// Checks sizes before decoding, so a refused call leaves output, byteCount and the decoder
// untouched.
template <std::size_t FrameBytes, std::size_t FrameSamples, typename DecodeChannel>
bool DecodeMono(std::span<const std::uint8_t> input, std::span<std::int16_t> output, std::size_t& byteCount,
                DecodeChannel decodeChannel) {
    // The division rounds down, so computing this ahead of the size check does no harm: 30 bytes
    // of 10-byte frames at 80 samples each give 240.
    const std::size_t samples = input.size() / FrameBytes * FrameSamples;
    if (!WholeUnits(input.size(), FrameBytes, kChannelBlockBytes) || output.size() < samples) return false;
    decodeChannel(input, output.first(samples));
    byteCount = samples * 2;
    return true;
}

// Two-channel counterpart of DecodeMono, with the same promise on refusal. Decoding goes through
// local buffers because the channels' frames alternate in the input and their samples are joined
// only afterwards.
template <std::size_t FrameBytes, std::size_t FrameSamples, typename Decoder, typename DecodeChannels>
bool DecodeStereo(std::span<const std::uint8_t> input, std::span<std::int16_t> output, bool mix, Decoder& first,
                  Decoder& second, std::size_t& byteCount, DecodeChannels decodeChannels) {
    // One channel's largest sample count, fixed at compile time to size the local arrays: 100 / 10
    // * 80 = 800 for G.729A and 100 / 20 * 240 = 1200 for G.723.1.
    constexpr std::size_t kMostSamples = kChannelBlockBytes / FrameBytes * FrameSamples;
    const std::size_t framesPerChannel = input.size() / (2 * FrameBytes);
    const std::size_t samples = framesPerChannel * FrameSamples;
    // The unit is a frame pair, so both channels get equally many frames: three 10-byte frames are
    // refused. Mixing needs half the output room of interleaving.
    if (!WholeUnits(input.size(), 2 * FrameBytes, 2 * kChannelBlockBytes) ||
        output.size() < (mix ? samples : 2 * samples)) {
        return false;
    }
    ChannelFrames firstFrames{};
    ChannelFrames secondFrames{};
    SplitChannels(input, FrameBytes, firstFrames, secondFrames);
    std::array<std::int16_t, kMostSamples> firstPcm{};
    std::array<std::int16_t, kMostSamples> secondPcm{};
    // Short blocks fill just the front of the arrays; cutting the views here keeps the zero bytes
    // behind from being decoded as frames.
    const std::size_t channelBytes = framesPerChannel * FrameBytes;
    decodeChannels(std::span<const std::uint8_t>(firstFrames).first(channelBytes),
                   std::span<const std::uint8_t>(secondFrames).first(channelBytes), std::span(firstPcm).first(samples),
                   std::span(secondPcm).first(samples), first, second);
    byteCount = JoinChannels(std::span(firstPcm).first(samples), std::span(secondPcm).first(samples), output, mix);
    return true;
}

} // namespace

// Takes one to ten frames, so a short last block can be decoded too. The lambda holds the decoder
// by reference, so its state advances for the caller's next block.
bool DecodeMonoG729Frames(std::span<const std::uint8_t> input, std::span<std::int16_t> output,
                          G729Decoder& decoder, std::size_t& byteCount) {
    return DecodeMono<g729a::kFrameBytes, g729a::kFrameSamples>(input, output, byteCount,
                                            [&](auto frames, auto pcm) { DecodeG729Channel(frames, pcm, decoder); });
}

bool DecodeStereoG729Frames(std::span<const std::uint8_t> input, std::span<std::int16_t> output, bool mix,
                            G729Decoder& first, G729Decoder& second, std::size_t& byteCount) {
    return DecodeStereo<g729a::kFrameBytes, g729a::kFrameSamples>(input, output, mix, first, second, byteCount,
                                                                    DecodeG729Channels);
}

bool DecodeMonoG7231Frames(std::span<const std::uint8_t> input, std::span<std::int16_t> output,
                           G7231Decoder& decoder, std::size_t& byteCount) {
    return DecodeMono<g7231::kSlotBytes, g7231::kFrameSamples>(input, output, byteCount,
                                            [&](auto frames, auto pcm) { DecodeG7231Channel(frames, pcm, decoder); });
}

// Takes one to five pairs of 20-byte slots; byteCount is set only on success.
bool DecodeStereoG7231Frames(std::span<const std::uint8_t> input, std::span<std::int16_t> output, bool mix,
                             G7231Decoder& first, G7231Decoder& second, std::size_t& byteCount) {
    return DecodeStereo<g7231::kSlotBytes, g7231::kFrameSamples>(input, output, mix, first, second, byteCount,
                                                                  DecodeG7231Channels);
}

// A view into this object, not a copy, limited to the frames the block really held. It is empty
// after a refused split; channel must be 0 or 1.
std::span<const std::uint8_t> BlockRuns::Frames(unsigned channel) const {
    return std::span<const std::uint8_t>(frames[channel]).first(framesPerChannel * frameBytes);
}

// The storage is sized for G.723.1's 1200 samples, so a G.729A block uses at most its first 800.
std::span<std::int16_t> BlockRuns::Pcm(unsigned channel) {
    return std::span(pcm[channel]).first(framesPerChannel * frameSamples);
}

namespace {

// Takes a block apart into `runs` (no frames when it is not whole frames).
bool SplitBlock(std::span<const std::uint8_t> input, std::uint16_t channels, std::size_t frameBytes,
                std::size_t frameSamples, BlockRuns& runs) {
    // Cleared before the checks so that a reused BlockRuns does not keep its previous block's
    // frames when the new one is refused; JoinBlock then returns 0.
    runs.framesPerChannel = 0;
    // BlockRuns has room for two channels, so other counts are refused before they scale the size
    // limits.
    if ((channels != 1 && channels != 2) ||
        !WholeUnits(input.size(), channels * frameBytes, channels * kChannelBlockBytes)) {
        return false;
    }
    runs.channels = channels;
    runs.frameBytes = frameBytes;
    runs.frameSamples = frameSamples;
    // 40 bytes of 10-byte frames in two channels give 2 frames each. Frames and Pcm depend on this
    // and the fields set above.
    runs.framesPerChannel = input.size() / (channels * frameBytes);
    if (channels == 1) {
        std::copy(input.begin(), input.end(), runs.frames[0].begin());
    } else {
        SplitChannels(input, frameBytes, runs.frames[0], runs.frames[1]);
    }
    return true;
}

// Adds each channel of a split block as a run of its decoder.
template <typename Decoder, typename Run>
void AddChannels(BlockRuns& runs, std::span<Decoder, 2> decoders, std::vector<Decoder*>& groupDecoders,
                 std::vector<Run>& groupRuns) {
    // The two lists grow together, keeping decoder i beside run i. A one-channel block uses
    // decoders[0] and leaves decoders[1] alone.
    for (unsigned channel = 0; channel < runs.channels; ++channel) {
        groupDecoders.push_back(&decoders[channel]);
        // The run points into runs, hence the need to keep it in place until Decode.
        groupRuns.push_back(Run{runs.Frames(channel), runs.Pcm(channel)});
    }
}

} // namespace

// Either codec may supply the whole round, so each list gets room for two channels per block.
BlockRound::BlockRound(std::size_t blocks) {
    g729Decoders_.reserve(2 * blocks);
    g729Runs_.reserve(2 * blocks);
    g7231Decoders_.reserve(2 * blocks);
    g7231Runs_.reserve(2 * blocks);
}

// Decode does not empty the lists, so without this call the next round would decode the old blocks
// again and advance their decoders twice. Clearing a vector keeps its capacity for reuse.
void BlockRound::Clear() {
    g729Decoders_.clear();
    g729Runs_.clear();
    g7231Decoders_.clear();
    g7231Runs_.clear();
}

// The split comes first, so a refused block never reaches the lists.
bool BlockRound::Add(std::span<const std::uint8_t> block, std::uint16_t channels,
                     std::span<g729a::G729Decoder, 2> decoders, BlockRuns& runs) {
    if (!SplitBlock(block, channels, g729a::kFrameBytes, g729a::kFrameSamples, runs)) return false;
    AddChannels(runs, decoders, g729Decoders_, g729Runs_);
    return true;
}

bool BlockRound::Add(std::span<const std::uint8_t> block, std::uint16_t channels,
                     std::span<g7231::G7231Decoder, 2> decoders, BlockRuns& runs) {
    if (!SplitBlock(block, channels, g7231::kSlotBytes, g7231::kFrameSamples, runs)) return false;
    AddChannels(runs, decoders, g7231Decoders_, g7231Runs_);
    return true;
}

// The codecs decode separately, whatever order their blocks were added in. Three two-channel
// G.729A blocks make six runs, taken as a group of four and one of two.
void BlockRound::Decode() {
    G729Decoder::DecodeFrameGroup(g729Decoders_, g729Runs_);
    G7231Decoder::DecodeFrameGroup(g7231Decoders_, g7231Runs_);
}

// Meaningful after Decode has filled the samples. Nothing is written when the output is too small.
std::size_t JoinBlock(const BlockRuns& runs, std::span<std::int16_t> output, bool mix) {
    const std::size_t samples = runs.framesPerChannel * runs.frameSamples;
    const auto first = std::span(runs.pcm[0]).first(samples);
    // One channel has nothing to mix, so mix is ignored here.
    if (runs.channels == 1) {
        if (output.size() < samples) return 0;
        std::copy(first.begin(), first.end(), output.begin());
        return samples * 2;
    }
    if (output.size() < (mix ? samples : 2 * samples)) return 0;
    return JoinChannels(first, std::span(runs.pcm[1]).first(samples), output, mix);
}

// A whole block is its frames, exactly a block's worth.
bool DecodeMonoG729Block(std::span<const std::uint8_t> input, std::span<std::int16_t> output,
                         G729Decoder& decoder, std::size_t& byteCount) {
    // The size tests come first, so the decoder is not touched on refusal. Success gives 800
    // samples, a byteCount of 1600.
    return input.size() == kChannelBlockBytes && output.size() >= kG729BlockSamples &&
           DecodeMonoG729Frames(input, output, decoder, byteCount);
}

bool DecodeStereoG729Block(std::span<const std::uint8_t> input, std::span<std::int16_t> output, bool mix,
                           G729Decoder& first, G729Decoder& second, std::size_t& byteCount) {
    // Room for both channels is required even when mixing, which writes half as much.
    return input.size() == 2 * kChannelBlockBytes && output.size() >= 2 * kG729BlockSamples &&
           DecodeStereoG729Frames(input, output, mix, first, second, byteCount);
}

bool DecodeMonoG7231Block(std::span<const std::uint8_t> input, std::span<std::int16_t> output,
                          G7231Decoder& decoder, std::size_t& byteCount) {
    return input.size() == kChannelBlockBytes && output.size() >= kG7231BlockSamples &&
           DecodeMonoG7231Frames(input, output, decoder, byteCount);
}

bool DecodeStereoG7231Block(std::span<const std::uint8_t> input, std::span<std::int16_t> output, bool mix,
                            G7231Decoder& first, G7231Decoder& second, std::size_t& byteCount) {
    // A full block gives 4800 bytes interleaved or 2400 mixed.
    return input.size() == 2 * kChannelBlockBytes && output.size() >= 2 * kG7231BlockSamples &&
           DecodeStereoG7231Frames(input, output, mix, first, second, byteCount);
}

} // namespace corvane::convert
