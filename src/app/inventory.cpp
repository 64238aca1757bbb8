#include "app/inventory.h"

#include <cstdio>
#include <exception>
#include <filesystem>

#include "app/resources.h"
#include "app/status_texts.h"

namespace corvane::app {

batch::OutputKind OutputKindOf(const convert::ConversionSettings& settings) {
    using F = convert::OutputFormat;
    switch (settings.format) {
    case F::Flac: return batch::OutputKind::Flac;
    case F::Opus: return batch::OutputKind::Opus;
    case F::Mp3: return batch::OutputKind::Mp3;
    case F::Wav: break;
    }
    return settings.encoding == convert::OutputEncoding::Pcm16 ? batch::OutputKind::WavPcm : batch::OutputKind::WavALaw;
}

std::string SizeText(std::uint64_t bytes) {
    constexpr const char* kUnits[] = {"字节", "KB", "MB", "GB", "TB"};
    auto value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
    return text;
}

namespace {

std::string Hours(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f 小时", seconds / 3600);
    return text;
}

std::string Count(std::size_t n) { return std::to_string(n) + " 个"; }

// The codec as its standard names it; the other encodings by libsndfile's name.
std::string CodecTitle(const std::string& codec) {
    if (codec == "g729a") return "G.729A";
    if (codec == "g7231") return "G.723.1";
    return codec;
}

// Free space of the disk that holds `folder`, or of the nearest folder
// above it that exists.
std::optional<std::uint64_t> FreeSpace(std::filesystem::path folder) {
    std::error_code error;
    while (!folder.empty() && !std::filesystem::exists(folder, error)) {
        if (folder == folder.parent_path()) break;
        folder = folder.parent_path();
    }
    const std::filesystem::space_info space = std::filesystem::space(folder, error);
    if (error) return std::nullopt;
    return space.available;
}

} // namespace

ListRows InventoryRows(const batch::ScanSummary& summary, const std::vector<std::string>& damaged,
                       batch::OutputKind kind, std::optional<std::uint64_t> freeBytes) {
    using S = convert::RecordingState;
    const std::size_t recordings = summary.Count(S::Whole) + summary.Count(S::Incomplete) +
                                   summary.Count(S::NeverCompleted);
    ListRows rows{{"录音", Count(recordings) + "，共 " + Hours(summary.Seconds())}};
    for (const auto& [codec, seconds] : summary.SecondsByCodec()) {
        std::size_t files = 0;
        for (const auto& [key, group] : summary.Groups()) {
            if (key.first == codec) files += group.files;
        }
        rows.push_back({"  " + CodecTitle(codec), Count(files) + "，" + Hours(seconds)});
    }
    rows.push_back({"不完整", Count(summary.Count(S::Incomplete))});
    rows.push_back({"录音未写完", Count(summary.Count(S::NeverCompleted))});
    rows.push_back({"已损坏", Count(summary.Count(S::Damaged))});
    rows.push_back({"其他 WAV 文件（不转换）", Count(summary.Count(S::NotARecording))});
    const std::uint64_t expected = summary.Expected(kind);
    rows.push_back({"预计输出大小", (batch::IsEstimate(kind) ? "约 " : "") + SizeText(expected)});
    if (freeBytes) {
        rows.push_back({"目标磁盘可用空间", SizeText(*freeBytes)});
        if (expected > *freeBytes) rows.push_back({"警告", "目标磁盘空间不足，放不下全部输出文件"});
    }
    for (const std::string& path : damaged) rows.push_back({"已损坏的文件", path});
    return rows;
}

int InventoryWorker(DialogWindow& window, std::atomic<bool>& stopRequested, const DialogSettings& settings,
                    ListRows& rows) {
    window.SetControlText(kIdOk, kStopCaption);
    std::string status;
    try {
        batch::ScanSummary summary;
        std::vector<std::string> damaged;
        std::size_t files = 0;
        std::size_t unlisted = 0;
        const convert::Status scanned = batch::Scan(
            batch::FolderFeed(settings.sourceFolder, stopRequested,
                              [&](const std::filesystem::path&, const std::string&) { ++unlisted; }),
            convert::KindsOf(settings), stopRequested,
            [&](const batch::Candidate& candidate, const convert::Inspection& inspection) {
                summary.Add(candidate, inspection);
                if (inspection.state == convert::RecordingState::Damaged) {
                    const auto relative = candidate.sourcePath.lexically_relative(settings.sourceFolder);
                    damaged.push_back(DisplayName(relative.empty() ? candidate.sourcePath : relative));
                }
                if (++files % 25 == 0) window.SetControlText(kStatusId, "正在检查：" + std::to_string(files) + " 个文件");
            });
        if (!scanned) {
            status = "无法读取源目录";
        } else {
            rows = InventoryRows(summary, damaged, OutputKindOf(settings), FreeSpace(settings.targetFolder));
            if (unlisted != 0) rows.insert(rows.begin() + 1, {"无法读取的文件夹", Count(unlisted)});
            const std::size_t recordings = summary.Files() - summary.Count(convert::RecordingState::Damaged) -
                                           summary.Count(convert::RecordingState::NotARecording);
            status = stopRequested ? "检查已停止：已检查 " + std::to_string(files) + " 个文件"
                                   : "检查完成：" + std::to_string(recordings) + " 个录音";
        }
    } catch (const std::exception&) {
        status = kRunErrorStatus;
    }
    window.SetControlText(kStatusId, status);
    window.SetControlText(kIdOk, kStartCaption);
    stopRequested = true;
    return 0;
}

} // namespace corvane::app
