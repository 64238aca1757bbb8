// The settings of one conversion run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace corvane::convert {

// What the output's audio is: 16-bit linear PCM (WAVE format tag 1), or
// G.711 A-law (tag 6) or µ-law (tag 7) at 8 bits per sample.
enum class OutputEncoding : std::uint8_t { Pcm16, ALaw, MuLaw };

// The kind of file the output is: WAV (with `encoding`), or compressed by
// libsndfile: FLAC (lossless, 16-bit), Ogg Opus or MP3, tuned for 8 kHz
// speech. Only WAV takes `encoding`; the others are made from the 16-bit
// samples whatever it says.
enum class OutputFormat : std::uint8_t { Wav, Flac, Opus, Mp3 };

// True when this build can write `format` (WAV always; the others only
// where libsndfile was found at build time and can encode it).
bool OutputFormatAvailable(OutputFormat format);

// Whether `format` holds audio of `rate` samples per second as it is (a
// conversion never resamples): WAV and FLAC any rate, Opus 8, 12, 16, 24 and
// 48 kHz, MP3 the MPEG rates (8, 11.025, 12, 16, 22.05, 24, 32, 44.1 and 48
// kHz).
bool OutputFormatHoldsRate(OutputFormat format, std::uint32_t rate);

// True when this build reads WAV files in encodings other than G.729A and
// G.723.1 (where libsndfile was found at build time): --all-encodings.
bool OtherEncodingsAvailable();

struct ConversionSettings {
    bool mirrorSubfolders = false; // recreate the source's sub-folders under the target
    bool monoOutput = false;       // mix two-channel recordings down to one channel
    OutputEncoding encoding = OutputEncoding::Pcm16;
    OutputFormat format = OutputFormat::Wav;
    bool keepTime = true; // every output gets its recording's modification time
    bool update = false;  // convert only recordings whose output is missing or older
    // A two-channel recording becomes two one-channel outputs, "<stem>-1<ext>"
    // and "<stem>-2<ext>"; a one-channel recording keeps its one output.
    bool splitChannels = false;
    // With splitChannels, the names that take the place of "1" and "2" in
    // the split outputs' names ("agent", "customer": "<stem>-agent<ext>"),
    // UTF-8; both empty: the channel numbers. OutputNaming checks them.
    std::array<std::string, 2> channelNames{};
    // The recording's LIST/INFO texts and the texts of its bext chunk go
    // into every output (WAV: a LIST chunk after the audio; FLAC, Opus and
    // MP3: the tags libsndfile writes).
    bool carryMetadata = true;
    // WAV files in the encodings libsndfile reads (A-law, µ-law, GSM 6.10,
    // ADPCM, PCM, float; any rate, one or two channels) are recordings too:
    // converted at their own rate, never replaced, never taken for an
    // output. Otherwise they are passed over.
    bool allEncodings = false;
    // The SHA-256 of every recording as it is read and of every output as
    // it is written, for a manifest (ConvertReport's digests).
    bool digests = false;
    // Nothing is written, removed or made: each recording's header is read
    // and its outputs are looked at as a run would, and the report says what
    // the run would do (Converted stands for "would convert").
    bool dryRun = false;
    // Every output resampled to this many samples per second (8000 to
    // 48000) after decoding and before encoding; 0 keeps the recording's
    // own rate.
    std::uint32_t outputRate = 0;
    // Only this channel (1 or 2) of a two-channel recording goes to the one
    // output; 0 takes every channel.
    unsigned channel = 0;
    // The recording is decoded for its levels only (scan --levels): no
    // output is opened or written, and the output folder is not used.
    bool measureOnly = false;
};

// The rates --rate accepts.
inline constexpr std::uint32_t kLowestOutputRate = 8000;
inline constexpr std::uint32_t kHighestOutputRate = 48000;

// The frames of each output when `frames` frames at `from` samples per
// second are resampled to `to`: frames × to / from, rounded to the nearest
// (halves up).
constexpr std::uint64_t ResampledFrames(std::uint64_t frames, std::uint32_t from, std::uint32_t to) {
    if (from == to || from == 0) return frames;
    return (frames * to + from / 2) / from;
}

// True when this build resamples (where libsoxr was found at build time).
bool ResamplingAvailable();

// Which files are recordings, to be converted and never replaced: G.729A
// and G.723.1 speech, and with --all-encodings also WAV files in the other
// encodings libsndfile reads.
enum class RecordingKinds : std::uint8_t { Speech, AllEncodings };

constexpr RecordingKinds KindsOf(const ConversionSettings& settings) {
    return settings.allEncodings ? RecordingKinds::AllEncodings : RecordingKinds::Speech;
}

} // namespace corvane::convert
