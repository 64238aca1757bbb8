// The texts the main dialog shows for a conversion run, in UTF-8.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace corvane::app {

// Captions of the Start/Stop button.
inline constexpr const char* kStartCaption = "开始";
inline constexpr const char* kStopCaption = "停止";

// A file is being converted: "正在转：<name>".
std::string ConvertingStatus(const std::filesystem::path& fileName);

// How a run ended, as its end status tells it.
struct RunSummary {
    bool sourceListed = true; // false: the source folder cannot be read
    bool stopped = false;     // a stop came before every candidate was done
    std::size_t failed = 0;   // candidates that failed, and sub-folders that cannot be listed
    std::size_t incomplete = 0; // converted, but the recording ends before its data size
};

// "转换完成" when every candidate converted (or was passed over as not a
// recording); otherwise what happened: "无法读取源目录", "转换已停止" (with the
// failures so far, if any), or "转换结束：N 个文件失败". Recordings that end
// before their data size are counted after it: "转换完成：N 个文件不完整",
// "转换结束：N 个文件失败，M 个文件不完整".
std::string EndStatus(const RunSummary& summary);

// A failure that escaped the run (out of memory).
inline constexpr const char* kRunErrorStatus = "转换出错";

} // namespace corvane::app
