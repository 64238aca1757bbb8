// The dialog's settings as the platform keeps them between starts: names and
// text values.
#pragma once

#include <map>
#include <string>

#include "convert/settings.h"

namespace corvane::app {

using SettingsValues = std::map<std::string, std::string>;

SettingsValues ToSettingsValues(const convert::ConversionSettings& settings);
// The remembered values over `settings`: a value that is missing or that
// this version does not know leaves its setting as it was.
void ApplySettingsValues(const SettingsValues& values, convert::ConversionSettings& settings);

} // namespace corvane::app
