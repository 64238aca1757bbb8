#include "cli/scan_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "convert/recording.h"

namespace corvane::cli {

namespace {

// A level to one decimal, without a "-0.0" for levels just below full scale.
double Tenths(double dbfs) {
    const double rounded = std::round(dbfs * 10) / 10;
    return rounded == 0 ? 0.0 : rounded;
}

} // namespace

std::vector<MeasuredLevels> MeasureLevels(std::span<const std::filesystem::path> recordings, bool allEncodings,
                                          unsigned jobs, const std::atomic<bool>& stopRequested) {
    std::vector<MeasuredLevels> measured(recordings.size());
    convert::ConversionSettings settings;
    settings.measureOnly = true;
    settings.allEncodings = allEncodings;
    settings.keepTime = false;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (;;) {
            if (stopRequested.load()) return;
            const std::size_t i = next.fetch_add(1);
            if (i >= recordings.size()) return;
            const convert::ConvertReport report =
                convert::ConvertRecording(recordings[i], recordings[i].filename(), {}, settings);
            if (report.levels) {
                measured[i].levels = report.levels;
            } else {
                measured[i].problem = report.reason.empty() ? "not decoded" : report.reason;
            }
        }
    };
    if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
    const auto threads = static_cast<std::size_t>(std::min<std::size_t>(jobs, std::max<std::size_t>(1, recordings.size())));
    {
        std::vector<std::jthread> workers;
        for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
        work();
    }
    return measured;
}

std::string LevelsText(const convert::RecordingLevels& levels) {
    std::string text;
    char buffer[128];
    for (std::size_t i = 0; i < levels.channels.size(); ++i) {
        const convert::ChannelLevels& channel = levels.channels[i];
        std::snprintf(buffer, sizeof buffer, "channel %zu: peak %.1f dBFS, RMS %.1f dBFS, speech %.0f%%", i + 1,
                      Tenths(channel.peakDbfs), Tenths(channel.rmsDbfs), 100 * channel.speechShare);
        text += (text.empty() ? "" : "; ") + std::string(buffer);
        if (channel.clippedSamples != 0) text += ", " + std::to_string(channel.clippedSamples) + " clipped";
    }
    for (const unsigned channel : levels.silentChannels) {
        text += "; channel " + std::to_string(channel) + " holds no speech";
    }
    if (levels.clipping) text += "; clipping";
    return text;
}

} // namespace corvane::cli
