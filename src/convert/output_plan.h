// What a recording's outputs hold, from its header and the run's settings:
// how many channels each output has and how much audio, and the format
// fields of a WAV output. The conversion and the up-to-date rule both go by
// it.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/settings.h"
#include "convert/wave_header.h"
#include "convert/input/recording_header.h"

namespace corvane::convert {

// What one recording's audio amounts to.
struct Plan {
    std::uint64_t inputBytes = 0;   // whole frames read from the data chunk
    std::uint64_t outputBytes = 0;  // audio bytes of each output
    std::uint32_t rate = kOutputSampleRate; // the outputs' samples per second
    std::uint32_t sourceRate = kOutputSampleRate; // the decoded audio's, before any resampling
    // A WAV output's chunk after the audio: the recording's LIST/INFO texts
    // (empty when there are none, or they are not carried).
    std::vector<std::uint8_t> trailer{};
};

// Whether the two channels of a recording are mixed into one.
bool Mixed(std::uint16_t channels, const ConversionSettings& settings);
// The channels of each output of a recording with `channels` channels.
std::uint16_t OutputChannels(std::uint16_t channels, const ConversionSettings& settings);

// Every whole frame is converted: the whole blocks, then the whole frames of
// a last, partial block (for two channels, frame pairs, so that both
// channels keep the same length). A trailing part of a frame is left out.
Plan PlanFor(const DataChunks& data, std::uint64_t fileSize, bool g729, std::uint16_t channels,
             const ConversionSettings& settings);

// What the audio of a recording in another encoding amounts to: `frames`
// samples of each of its `channels` at `rate` per second, as libsndfile
// reads them.
Plan PlanForFrames(std::uint64_t frames, std::uint16_t channels, std::uint32_t rate,
                   const ConversionSettings& settings);

// Sets `plan`'s trailer: the LIST/INFO chunk of `metadata` for a WAV
// output of a run that carries metadata, none otherwise.
void PlanTrailer(Plan& plan, const RecordingMetadata& metadata, const ConversionSettings& settings);

// The length of each WAV output of `plan`.
std::uint64_t OutputWaveFileBytes(const Plan& plan, bool marked);

// The header of each WAV output of a recording of `channels` channels whose
// outputs hold `plan`'s audio, with the output mark when `marked`.
WaveHeaderImage OutputWaveHeader(std::uint16_t channels, const Plan& plan, const ConversionSettings& settings,
                                 bool marked);

} // namespace corvane::convert
