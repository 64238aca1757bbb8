#include "batch/scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "platform/file.h"

namespace corvane::batch {

namespace fs = std::filesystem;
using convert::Inspection;
using convert::RecordingState;

Inspection InspectCandidate(const Candidate& candidate, convert::RecordingKinds kinds) {
    Inspection inspection;
    inspection.kinds = kinds;
    if (candidate.accessError != 0) {
        inspection.problem = "cannot open: " + platform::ErrorText(candidate.accessError);
        return inspection;
    }
    if (!candidate.regularFile) {
        inspection.state = RecordingState::NotARecording;
        inspection.problem = "not a regular file";
        return inspection;
    }
    return convert::InspectRecording(candidate.sourcePath, kinds);
}

convert::Status Scan(const CandidateFeed& feed, convert::RecordingKinds kinds, const std::atomic<bool>& stopRequested,
                     const ScanVisit& scanned) {
    FeedSink sink;
    sink.visit = [&](const Candidate& candidate) {
        if (stopRequested.load(std::memory_order_relaxed)) return;
        scanned(candidate, InspectCandidate(candidate, kinds));
    };
    return feed(sink);
}

CandidateFeed FolderFeed(fs::path source, const std::atomic<bool>& stopRequested,
                         std::function<void(const fs::path&, const std::string&)> unlisted) {
    // The feed owns its source and callback and can be called repeatedly, but it holds the stop
    // flag by reference, so the flag must outlive it.
    return [source = std::move(source), &stopRequested, unlisted = std::move(unlisted)](const FeedSink& sink) {
        return VisitCandidates(source, {}, false, stopRequested, sink.visit, unlisted);
    };
}

namespace {

// Output bytes per second of audio, and the bytes each file has besides
// (its headers, and a call's first seconds, which compress less), for one
// and for two channels: measured with bench/scan-ratios on 20 minutes of
// G.729A and of G.723.1 speech from the decoders' test vectors, the two
// codecs averaged (they differ by less than 4 %). All at 8000 samples per
// second; other rates are scaled from them as each format's encoder goes
// (FlacBytes, OpusBytes, Mp3Bytes).
struct Rate {
    std::array<double, 2> perSecond;
    std::array<double, 2> perFile;
};
constexpr Rate kFlac{{9613.5, 19209.9}, {2698, 7892}};
// FLAC of recordings in A-law and in µ-law: the same speech written as such
// WAV files by this program (-e alaw, -e ulaw) and converted with -a. Their
// samples take fewer values, and compress better.
constexpr Rate kFlacALaw{{6765.2, 13512.1}, {1647, 6904}};
constexpr Rate kFlacMuLaw{{7674.9, 15332.1}, {2345, 7823}};
constexpr Rate kOpus{{1967.5, 4127.8}, {1281, 936}};
constexpr Rate kMp3{{3000.6, 4000.8}, {708, 944}};

// `perSecond` scaled by `scale` (exactly 1 at 8 kHz, which keeps the
// estimates of speech as they were measured).
std::uint64_t Estimate(const Rate& rate, const Inspection& inspection, double scale = 1) {
    const std::size_t two = inspection.channels == 2 ? 1 : 0;
    return static_cast<std::uint64_t>(
        std::llround(rate.perFile[two] + rate.perSecond[two] * inspection.Seconds() * scale));
}

// Lossless: about as many bytes a sample at any rate.
std::uint64_t FlacBytes(const Inspection& inspection) {
    const Rate& rate = inspection.encoding == "alaw" ? kFlacALaw : inspection.encoding == "ulaw" ? kFlacMuLaw : kFlac;
    const double perSample = static_cast<double>(inspection.rate) / convert::kOutputSampleRate;
    // A short call's FLAC is small (its frames are short, its headers a
    // few hundred bytes): never more than its PCM WAV.
    return std::min(Estimate(rate, inspection, perSample), inspection.WavBytes(false));
}

// Opus codes a channel at the same bit rate whatever its rate (16 kbit/s,
// encoded_writer.cpp).
std::uint64_t OpusBytes(const Inspection& inspection) {
    if (!HoldsRate(OutputKind::Opus, inspection.rate)) return 0;
    return Estimate(kOpus, inspection);
}

// MP3 at a constant bit rate, which the encoder takes from the range of
// the MPEG version of the rate (encoded_writer.cpp asks for the same point
// of every range, and for one channel at 11.025, 12, 22.05 and 24 kHz for
// that of two, whose frames hold LAME's Info frame), as measured: 24 and 32
// kbit/s for one and two channels at 8 kHz, 32 at 11.025 and 12 kHz, 48 and
// 80 at 16 kHz, 80 at 22.05 and 24 kHz, 112 and 160 at 32 to 48 kHz.
struct Mp3BitRate {
    std::array<std::uint32_t, 3> rates;
    std::array<double, 2> kbits;
};
constexpr std::array<Mp3BitRate, 5> kMp3BitRates{{{{8000, 8000, 8000}, {24, 32}},
                                                  {{11025, 12000, 12000}, {32, 32}},
                                                  {{16000, 16000, 16000}, {48, 80}},
                                                  {{22050, 24000, 24000}, {80, 80}},
                                                  {{32000, 44100, 48000}, {112, 160}}}};

const Mp3BitRate* Mp3BitRateOf(std::uint32_t rate) {
    for (const Mp3BitRate& version : kMp3BitRates) {
        if (std::find(version.rates.begin(), version.rates.end(), rate) != version.rates.end()) return &version;
    }
    return nullptr;
}

std::uint64_t Mp3Bytes(const Inspection& inspection) {
    const Mp3BitRate* version = Mp3BitRateOf(inspection.rate);
    if (!version) return 0;
    const std::size_t two = inspection.channels == 2 ? 1 : 0;
    return Estimate(kMp3, inspection, version->kbits[two] / kMp3BitRates[0].kbits[two]);
}

} // namespace

std::string_view OutputKindName(OutputKind kind) {
    switch (kind) {
    case OutputKind::WavPcm: return "wav-pcm";
    case OutputKind::WavALaw: return "wav-alaw";
    case OutputKind::Flac: return "flac";
    case OutputKind::Opus: return "opus";
    // Leaves the switch for the return below it, so the function returns a name whatever value it
    // is given.
    case OutputKind::Mp3: break;
    }
    return "mp3";
}

bool IsEstimate(OutputKind kind) { return kind != OutputKind::WavPcm && kind != OutputKind::WavALaw; }

bool HoldsRate(OutputKind kind, std::uint32_t rate) {
    // A run fails a recording at any other rate, and writes nothing for it.
    switch (kind) {
    case OutputKind::Opus: return convert::OutputFormatHoldsRate(convert::OutputFormat::Opus, rate);
    case OutputKind::Mp3: return convert::OutputFormatHoldsRate(convert::OutputFormat::Mp3, rate);
    case OutputKind::WavPcm:
    case OutputKind::WavALaw:
    case OutputKind::Flac: break;
    }
    return true;
}

std::uint64_t ExpectedOutputBytes(const Inspection& inspection, OutputKind kind) {
    if (!inspection.IsRecording()) return 0;
    switch (kind) {
    case OutputKind::WavPcm: return inspection.WavBytes(false);
    case OutputKind::WavALaw: return inspection.WavBytes(true);
    case OutputKind::Flac: return FlacBytes(inspection);
    case OutputKind::Opus: return OpusBytes(inspection);
    case OutputKind::Mp3: break;
    }
    return Mp3Bytes(inspection);
}

void ScanSummary::Add(const Candidate& candidate, const Inspection& inspection) {
    ++files_;
    ++states_[static_cast<std::size_t>(inspection.state)];
    if (!inspection.IsRecording()) return;
    Group& group = groups_[{std::string(inspection.CodecName()), inspection.channels}];
    ++group.files;
    group.samples.Add(inspection.samplesPerChannel, inspection.rate);
    for (const OutputKind kind : kOutputKinds) {
        expected_[static_cast<std::size_t>(kind)] += ExpectedOutputBytes(inspection, kind);
        if (!HoldsRate(kind, inspection.rate)) ++leftOut_[static_cast<std::size_t>(kind)];
    }
    const Notable notable{candidate.sourcePath, inspection.fileBytes, inspection.modified.value_or(platform::FileTime{})};
    if (!largest_ || notable.bytes > largest_->bytes) largest_ = notable;
    if (!inspection.modified) return;
    if (!oldest_ || notable.modified < oldest_->modified) oldest_ = notable;
    if (!newest_ || notable.modified > newest_->modified) newest_ = notable;
}

std::map<std::string, double> ScanSummary::SecondsByCodec() const {
    std::map<std::string, SampleCount> samples;
    for (const auto& [key, group] : groups_) samples[key.first].Add(group.samples);
    std::map<std::string, double> seconds;
    for (const auto& [codec, count] : samples) seconds[codec] = count.Seconds();
    return seconds;
}

double ScanSummary::Seconds() const {
    SampleCount samples;
    for (const auto& [key, group] : groups_) samples.Add(group.samples);
    return samples.Seconds();
}

std::int64_t UnixSeconds(const platform::FileTime& time) {
#ifdef _WIN32
    // Windows file times count from 1601, so a time of exactly this many seconds becomes 0.
    constexpr std::int64_t kFrom1601To1970 = 11644473600;
    return time.seconds - kFrom1601To1970;
#else
    return time.seconds;
#endif
}

} // namespace corvane::batch
