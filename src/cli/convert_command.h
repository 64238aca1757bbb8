#pragma once

#include <atomic>
#include <span>
#include <string_view>

namespace corvane::cli {

// `corvane2wav [options] SOURCE TARGET`: converts a folder tree (or one
// recording). Exit status 0 when every candidate converted, 1 when any
// failed, 2 on bad usage or an unreadable SOURCE.
void PrintUsage();

int RunConvert(std::span<const std::string_view> args, const std::atomic<bool>& stopRequested);

} // namespace corvane::cli
