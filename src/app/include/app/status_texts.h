// The texts the main dialog shows for a conversion run, in UTF-8.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "convert/recording.h"

namespace corvane::app {

// Captions of the Start/Stop button.
inline constexpr const char* kStartCaption = "开始";
inline constexpr const char* kStopCaption = "停止";

// A name as the command line's text reports show it: valid UTF-8 as it is,
// every byte that is not UTF-8 and every control character as "\xNN".
std::string DisplayName(const std::filesystem::path& name);

// `text` (UTF-8) in at most `columns` columns, a CJK character taking two:
// when longer, its start and its end with "…" between them, never cut
// inside a character. The end keeps at least as much as the start, so that
// the extension stays in view.
std::string ShortenMiddle(std::string_view text, std::size_t columns);

// The columns of names in the status line (228 dialog units at four per
// average character, less the prefix and the counts).
inline constexpr std::size_t kStatusNameColumns = 40;

// The `number`th file of `total` is being converted:
// "正在转：<name>（12/300）", the name shortened in the middle.
std::string ConvertingStatus(const std::filesystem::path& fileName, std::size_t number, std::size_t total);

// Why a file failed, in Chinese, for every reason the engine gives; the
// engine's own details follow it in the details window.
std::string ReasonText(convert::FailureReason reason);
std::string FailureText(const convert::ConvertReport& report);
// A recording that ends before its data size.
std::string IncompleteText(const convert::CutShort& cut);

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
