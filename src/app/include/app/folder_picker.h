// Which folder picker the browse buttons show.
#pragma once

#include <optional>

#include "app/dialog_window.h"

namespace corvane::app {

// True when the modern folder picker is to be used: the system reports the NT
// family with major version exactly 6. A program whose manifest names no
// supported system versions is told 6 by every later version, so those users
// get the modern picker too. Where the system reports no version at all, the
// modern picker is the only one there is.
bool SupportsFolderPicker(const std::optional<ReportedOsVersion>& reported);

} // namespace corvane::app
