// The texts the main dialog shows for a conversion run, in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Why a file failed, in Chinese, for every reason the engine gives: one
// short sentence that fits the details window's column. The engine's own
// text goes with it in the row's tooltip and in the saved file.
std::string ReasonText(convert::FailureReason reason);
std::string FailureText(const convert::ConvertReport& report);
// A recording that ends before its data size, in minutes and seconds of
// the audio it holds and the audio its header states:
// "录音不完整：只有 0:53（应为 1:46）". `frames` and `rate` are what was
// converted.
std::string IncompleteText(const convert::CutShort& cut, std::uint64_t frames, std::uint32_t rate);
// "m:ss".
std::string MinutesSeconds(std::uint64_t seconds);
// "3 分 12 秒", "1 小时 0 分 5 秒", "12 秒".
std::string DurationText(std::uint64_t seconds);
// The time a run has left, beside its progress bar: "约剩 3 分钟".
std::string RemainingText(std::uint64_t seconds);

// How a run ended, as its end status tells it.
struct RunSummary {
    bool sourceListed = true; // false: the source folder cannot be read
    bool stopped = false;     // a stop came before every candidate was done
    std::size_t total = 0;      // candidates the walk found
    std::size_t converted = 0;  // converted, incomplete ones included
    std::size_t failed = 0;     // candidates that failed, and sub-folders that cannot be listed
    std::size_t incomplete = 0; // converted, but the recording ends before its data size
    std::size_t passedOver = 0; // WAV files of another encoding (already PCM, ...), not recordings
    std::uint64_t seconds = 0;  // the time the run took
};

// What a run did, with the time it took ("，用时 3 分 12 秒"):
// "转换完成：已转换 590 个录音", "转换完成：已转换 12 个，1 个不完整",
// "转换结束：已转换 586 个，5 个失败，5 个不完整", "转换已停止：已转换 74 个，共 601 个";
// "无法读取源目录"; and when nothing was there to convert,
// "源目录中没有找到可以转换的录音" (naming the WAV files of other encodings
// passed over, if any).
std::string EndStatus(const RunSummary& summary);

// A failure that escaped the run (out of memory).
inline constexpr const char* kRunErrorStatus = "转换出错";

} // namespace corvane::app
