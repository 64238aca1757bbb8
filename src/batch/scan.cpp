/*
 * Inspects candidates one at a time and adds up what a run would read and write. Scan wraps the
 * visitor in a sink, and the feed drives it on the calling thread. ScanSummary takes each
 * inspection through Add and keeps only totals and three notable files, so its memory does not
 * grow with every file. Sizes come from the inspection itself for WAV and from measured rates for
 * the other kinds.
 */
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

Inspection InspectCandidate(const Candidate& candidate) {
    Inspection inspection;
    // Tested before the file type, so an unreachable path is reported with the system's error.
    // Neither of these two cases opens the file, which matters for a pipe, where opening can
    // block.
    if (candidate.accessError != 0) {
        inspection.problem = "cannot open: " + platform::ErrorText(candidate.accessError);
        return inspection;
    }
    if (!candidate.regularFile) {
        inspection.state = RecordingState::NotARecording;
        inspection.problem = "not a regular file";
        return inspection;
    }
    return convert::InspectRecording(candidate.sourcePath);
}

convert::Status Scan(const CandidateFeed& feed, const std::atomic<bool>& stopRequested, const ScanVisit& scanned) {
    FeedSink sink;
    sink.visit = [&](const Candidate& candidate) {
        // After a stop, whatever the feed still visits is ignored, and the feed's own status is
        // still what Scan returns.
        if (stopRequested.load(std::memory_order_relaxed)) return;
        scanned(candidate, InspectCandidate(candidate));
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
// codecs averaged (they differ by less than 4 %).
struct Rate {
    std::array<double, 2> perSecond;
    std::array<double, 2> perFile;
};
constexpr Rate kFlac{{9613.5, 19209.9}, {2698, 7892}};
constexpr Rate kOpus{{1967.5, 4127.8}, {1281, 936}};
constexpr Rate kMp3{{3000.6, 4000.8}, {708, 944}};

std::uint64_t Estimate(const Rate& rate, const Inspection& inspection) {
    // Any channel count other than two uses the one-channel rates. For 60 seconds of one-channel
    // FLAC the estimate is 2698 + 9613.5 * 60 = 579508 bytes.
    const std::size_t two = inspection.channels == 2 ? 1 : 0;
    return static_cast<std::uint64_t>(std::llround(rate.perFile[two] + rate.perSecond[two] * inspection.Seconds()));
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

std::uint64_t ExpectedOutputBytes(const Inspection& inspection, OutputKind kind) {
    if (!inspection.IsRecording()) return 0;
    switch (kind) {
    case OutputKind::WavPcm: return inspection.WavBytes(false);
    case OutputKind::WavALaw: return inspection.WavBytes(true);
    // The fixed part counts even at zero seconds (2698 bytes for one channel), hence the cap.
    case OutputKind::Flac:
        // A short call's FLAC is small (its frames are short, its headers
        // a few hundred bytes): never more than its PCM WAV.
        return std::min(Estimate(kFlac, inspection), inspection.WavBytes(false));
    case OutputKind::Opus: return Estimate(kOpus, inspection);
    case OutputKind::Mp3: break;
    }
    return Estimate(kMp3, inspection);
}

void ScanSummary::Add(const Candidate& candidate, const Inspection& inspection) {
    ++files_;
    ++states_[static_cast<std::size_t>(inspection.state)];
    // Everything passed in counts as a file and under its state; only recordings reach the groups,
    // sizes and notable files.
    if (!inspection.IsRecording()) return;
    Group& group = groups_[{std::string(inspection.CodecName()), inspection.channels}];
    ++group.files;
    group.samples += inspection.samplesPerChannel;
    for (const OutputKind kind : kOutputKinds) {
        // The kind's value is the index, and expected_ is sized from kOutputKinds, so a new kind
        // must be listed there too.
        expected_[static_cast<std::size_t>(kind)] += ExpectedOutputBytes(inspection, kind);
    }
    // The substitute time serves only the largest file: without a modification time, Add returns
    // before the oldest and newest are compared.
    const Notable notable{candidate.sourcePath, inspection.fileBytes, inspection.modified.value_or(platform::FileTime{})};
    // The strict comparison keeps the first found among equals, here and for the two times below.
    if (!largest_ || notable.bytes > largest_->bytes) largest_ = notable;
    if (!inspection.modified) return;
    if (!oldest_ || notable.modified < oldest_->modified) oldest_ = notable;
    if (!newest_ || notable.modified > newest_->modified) newest_ = notable;
}

std::map<std::string, double> ScanSummary::SecondsByCodec() const {
    std::map<std::string, std::uint64_t> samples;
    // Merges the channel counts of a codec. Whole samples are added before the one division, so
    // rounding does not build up: 8000 and 4000 samples give 1.5 seconds.
    for (const auto& [key, group] : groups_) samples[key.first] += group.samples;
    std::map<std::string, double> seconds;
    for (const auto& [codec, count] : samples) seconds[codec] = static_cast<double>(count) / 8000.0;
    return seconds;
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
