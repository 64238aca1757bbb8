// The dialog's settings as the platform keeps them between starts: names and
// text values.
#pragma once

#include <map>
#include <string>

#include "app/dialog_settings.h"

namespace corvane::app {

using SettingsValues = std::map<std::string, std::string>;

SettingsValues ToSettingsValues(const DialogSettings& settings);
// The remembered values over `settings`: a value that is missing or that
// this version does not know leaves its setting as it was.
void ApplySettingsValues(const SettingsValues& values, DialogSettings& settings);

} // namespace corvane::app
