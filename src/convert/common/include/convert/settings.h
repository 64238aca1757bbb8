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
};

// Which files are recordings, to be converted and never replaced: G.729A
// and G.723.1 speech, and with --all-encodings also WAV files in the other
// encodings libsndfile reads.
enum class RecordingKinds : std::uint8_t { Speech, AllEncodings };

constexpr RecordingKinds KindsOf(const ConversionSettings& settings) {
    return settings.allEncodings ? RecordingKinds::AllEncodings : RecordingKinds::Speech;
}

} // namespace corvane::convert
