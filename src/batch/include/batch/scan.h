// The inventory of an archive: what a run over it would find, read from
// each candidate's header alone, and nothing written.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "batch/engine.h"
#include "convert/input/inspect.h"

namespace corvane::batch {

// A candidate's header as a run taking `kinds` for recordings would judge
// it: a pipe or device is passed over, one that cannot be reached is damaged
// (it would fail).
convert::Inspection InspectCandidate(const Candidate& candidate,
                                     convert::RecordingKinds kinds = convert::RecordingKinds::Speech);

using ScanVisit = std::function<void(const Candidate&, const convert::Inspection&)>;

// Inspects what `feed` gives, one candidate after the other in run order
// (each file opened once, its header and size read, judged as a run taking
// `kinds` for recordings judges it), and hands each to `scanned`. A stop
// ends it after the file under way. The feed's failure as the result.
convert::Status Scan(const CandidateFeed& feed, convert::RecordingKinds kinds, const std::atomic<bool>& stopRequested,
                     const ScanVisit& scanned);

// The candidates below `source` as a run walks them (VisitCandidates, no
// target); folders that cannot be listed go to `unlisted`.
CandidateFeed FolderFeed(std::filesystem::path source, const std::atomic<bool>& stopRequested,
                         std::function<void(const std::filesystem::path&, const std::string&)> unlisted = {});

// The outputs a run can write, in the order the summary gives them.
enum class OutputKind : std::uint8_t { WavPcm, WavALaw, Flac, Opus, Mp3 };
inline constexpr std::array kOutputKinds{OutputKind::WavPcm, OutputKind::WavALaw, OutputKind::Flac, OutputKind::Opus,
                                         OutputKind::Mp3};

// "wav-pcm", "wav-alaw", "flac", "opus", "mp3".
std::string_view OutputKindName(OutputKind kind);

// False for WAV, whose size follows from the header exactly; true for the
// compressed formats, whose size is estimated from measured bytes per second.
bool IsEstimate(OutputKind kind);

// Whether a run can write a recording at `rate` samples per second as
// `kind`: Opus and MP3 hold only some rates (the others are refused or fail).
bool HoldsRate(OutputKind kind, std::uint32_t rate);

// The size of the file(s) a run writes for a recording as `kind`, its
// channels kept; 0 for what is no recording, and for a recording at a rate
// the format cannot hold (a run fails it).
std::uint64_t ExpectedOutputBytes(const convert::Inspection& inspection, OutputKind kind);

// Samples per channel of recordings at any rates, counted apart by rate so
// that their length sums up exactly.
class SampleCount {
public:
    void Add(std::uint64_t samples, std::uint32_t rate) { byRate_[rate] += samples; }
    void Add(const SampleCount& other) {
        for (const auto& [rate, samples] : other.byRate_) byRate_[rate] += samples;
    }
    double Seconds() const {
        double seconds = 0;
        for (const auto& [rate, samples] : byRate_) seconds += static_cast<double>(samples) / rate;
        return seconds;
    }

private:
    std::map<std::uint32_t, std::uint64_t> byRate_;
};

// What a scan adds up: the summary of an archive.
class ScanSummary {
public:
    struct Group {
        std::size_t files = 0;
        SampleCount samples;
        double Seconds() const { return samples.Seconds(); }
    };
    struct Notable {
        std::filesystem::path source;
        std::uint64_t bytes = 0;
        platform::FileTime modified;
    };

    void Add(const Candidate& candidate, const convert::Inspection& inspection);

    std::size_t Files() const { return files_; }
    std::size_t Count(convert::RecordingState state) const { return states_[static_cast<std::size_t>(state)]; }
    // Recordings by codec name and channel count.
    const std::map<std::pair<std::string, std::uint16_t>, Group>& Groups() const { return groups_; }
    std::map<std::string, double> SecondsByCodec() const;
    // The length of every recording together.
    double Seconds() const;
    std::uint64_t Expected(OutputKind kind) const { return expected_[static_cast<std::size_t>(kind)]; }
    // The recordings that count nothing in Expected(kind): at a rate that
    // `kind` cannot hold.
    std::size_t LeftOut(OutputKind kind) const { return leftOut_[static_cast<std::size_t>(kind)]; }
    // Among the recordings: the largest file, and the oldest and newest by
    // modification time (the first found of equals).
    const std::optional<Notable>& Largest() const { return largest_; }
    const std::optional<Notable>& Oldest() const { return oldest_; }
    const std::optional<Notable>& Newest() const { return newest_; }

private:
    std::size_t files_ = 0;
    std::array<std::size_t, 5> states_{};
    std::map<std::pair<std::string, std::uint16_t>, Group> groups_;
    std::array<std::uint64_t, kOutputKinds.size()> expected_{};
    std::array<std::size_t, kOutputKinds.size()> leftOut_{};
    std::optional<Notable> largest_;
    std::optional<Notable> oldest_;
    std::optional<Notable> newest_;
};

// A file time as seconds since 1970-01-01 UTC, whatever the system's epoch.
std::int64_t UnixSeconds(const platform::FileTime& time);

} // namespace corvane::batch
