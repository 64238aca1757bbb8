#include "cli/levels_json.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace corvane::cli {

namespace {

double Rounded(double value, double scale) { return std::round(value * scale) / scale; }

} // namespace

void AddLevelFields(JsonObject& line, const convert::RecordingLevels& levels) {
    JsonObject channels = JsonObject::array();
    for (std::size_t i = 0; i < levels.channels.size(); ++i) {
        const convert::ChannelLevels& channel = levels.channels[i];
        JsonObject entry;
        entry["channel"] = i + 1;
        entry["peak_dbfs"] = Rounded(channel.peakDbfs, 100);
        entry["rms_dbfs"] = Rounded(channel.rmsDbfs, 100);
        entry["clipped_samples"] = channel.clippedSamples;
        entry["speech_share"] = Rounded(channel.speechShare, 10000);
        channels.push_back(std::move(entry));
    }
    line["levels"] = std::move(channels);
    line["silent_channel"] = levels.silentChannels;
    line["clipping"] = levels.clipping;
}

} // namespace corvane::cli
