// The check before converting ("检查…"): the inventory `corvane2wav scan`
// takes of the source folder, as the inventory window ("录音检查") lists it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "app/dialog_settings.h"
#include "app/dialog_window.h"
#include "batch/scan.h"

namespace corvane::app {

// The output kind the settings write.
batch::OutputKind OutputKindOf(const convert::ConversionSettings& settings);

// "12.5 MB", "3.2 GB".
std::string SizeText(std::uint64_t bytes);

// The inventory's rows: what and how much, then one row for each damaged
// file (below the source folder). `freeBytes` is the target disk's free
// space when known.
ListRows InventoryRows(const batch::ScanSummary& summary, const std::vector<std::string>& damaged,
                       batch::OutputKind kind, std::optional<std::uint64_t> freeBytes);

// Runs on the worker thread: the caption "停止", the files counted on the
// status line as they are read ("正在检查：N 个文件"), a stop after the file
// under way, then the end status ("检查完成：N 个录音" or "检查已停止") and the
// caption "开始"; finally sets `stopRequested`. The rows go to `rows`.
int InventoryWorker(DialogWindow& window, std::atomic<bool>& stopRequested, const DialogSettings& settings,
                    ListRows& rows);

} // namespace corvane::app
