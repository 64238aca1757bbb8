#include "block_routines.h"

#include <array>

namespace corvane::convert {

namespace {

using g729a::G729Decoder;
using g7231::G7231Decoder;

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
    const std::array<G729Decoder*, 2> decoders{&first, &second};
    const std::array<G729Decoder::FrameRun, 2> runs{{{firstFrames, firstPcm}, {secondFrames, secondPcm}}};
    G729Decoder::DecodeFrameGroup(decoders, runs);
}

void DecodeG7231Channels(std::span<const std::uint8_t> firstFrames, std::span<const std::uint8_t> secondFrames,
                         std::span<std::int16_t> firstPcm, std::span<std::int16_t> secondPcm, G7231Decoder& first,
                         G7231Decoder& second) {
    const std::array<G7231Decoder*, 2> decoders{&first, &second};
    const std::array<G7231Decoder::FrameRun, 2> runs{{{firstFrames, firstPcm}, {secondFrames, secondPcm}}};
    G7231Decoder::DecodeFrameGroup(decoders, runs);
}

template <std::size_t FrameBytes, std::size_t FrameSamples, typename DecodeChannel>
bool DecodeMono(std::span<const std::uint8_t> input, std::span<std::int16_t> output, std::size_t& byteCount,
                DecodeChannel decodeChannel) {
    const std::size_t samples = input.size() / FrameBytes * FrameSamples;
    if (!WholeUnits(input.size(), FrameBytes, kChannelBlockBytes) || output.size() < samples) return false;
    decodeChannel(input, output.first(samples));
    byteCount = samples * 2;
    return true;
}

template <std::size_t FrameBytes, std::size_t FrameSamples, typename Decoder, typename DecodeChannels>
bool DecodeStereo(std::span<const std::uint8_t> input, std::span<std::int16_t> output, bool mix, Decoder& first,
                  Decoder& second, std::size_t& byteCount, DecodeChannels decodeChannels) {
    constexpr std::size_t kMostSamples = kChannelBlockBytes / FrameBytes * FrameSamples;
    const std::size_t framesPerChannel = input.size() / (2 * FrameBytes);
    const std::size_t samples = framesPerChannel * FrameSamples;
    if (!WholeUnits(input.size(), 2 * FrameBytes, 2 * kChannelBlockBytes) ||
        output.size() < (mix ? samples : 2 * samples)) {
        return false;
    }
    ChannelFrames firstFrames{};
    ChannelFrames secondFrames{};
    SplitChannels(input, FrameBytes, firstFrames, secondFrames);
    std::array<std::int16_t, kMostSamples> firstPcm{};
    std::array<std::int16_t, kMostSamples> secondPcm{};
    const std::size_t channelBytes = framesPerChannel * FrameBytes;
    decodeChannels(std::span<const std::uint8_t>(firstFrames).first(channelBytes),
                   std::span<const std::uint8_t>(secondFrames).first(channelBytes), std::span(firstPcm).first(samples),
                   std::span(secondPcm).first(samples), first, second);
    byteCount = JoinChannels(std::span(firstPcm).first(samples), std::span(secondPcm).first(samples), output, mix);
    return true;
}

} // namespace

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

bool DecodeStereoG7231Frames(std::span<const std::uint8_t> input, std::span<std::int16_t> output, bool mix,
                             G7231Decoder& first, G7231Decoder& second, std::size_t& byteCount) {
    return DecodeStereo<g7231::kSlotBytes, g7231::kFrameSamples>(input, output, mix, first, second, byteCount,
                                                                  DecodeG7231Channels);
}


// A whole block is its frames, exactly a block's worth.
bool DecodeMonoG729Block(std::span<const std::uint8_t> input, std::span<std::int16_t> output,
                         G729Decoder& decoder, std::size_t& byteCount) {
    return input.size() == kChannelBlockBytes && output.size() >= kG729BlockSamples &&
           DecodeMonoG729Frames(input, output, decoder, byteCount);
}

bool DecodeStereoG729Block(std::span<const std::uint8_t> input, std::span<std::int16_t> output, bool mix,
                           G729Decoder& first, G729Decoder& second, std::size_t& byteCount) {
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
    return input.size() == 2 * kChannelBlockBytes && output.size() >= 2 * kG7231BlockSamples &&
           DecodeStereoG7231Frames(input, output, mix, first, second, byteCount);
}

} // namespace corvane::convert
