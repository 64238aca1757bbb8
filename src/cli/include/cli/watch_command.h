#pragma once

#include <span>
#include <string>
#include <string_view>

namespace corvane::cli {

// `corvane2wav watch [options] SOURCE TARGET`: a catch-up that is a -u run,
// then each recording that appears or changes below SOURCE converted once
// it has settled, until SIGTERM, SIGINT or SIGHUP (Ctrl-C, Ctrl-Break, the
// console's close). Exit status 0 when nothing failed, 1 when a recording
// failed or was set aside, 2 on bad usage or an unreadable SOURCE.
// `args` are those after "watch".
int RunWatchCommand(std::span<const std::string_view> args);

std::string WatchUsage();

} // namespace corvane::cli
