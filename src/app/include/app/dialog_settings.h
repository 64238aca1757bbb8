// What the dialog runs: the source and target folders as typed or picked,
// and the settings of the conversion itself.
#pragma once

#include <filesystem>

#include "convert/settings.h"

namespace corvane::app {

struct DialogSettings : convert::ConversionSettings {
    std::filesystem::path sourceFolder; // as typed or picked; may be empty
    std::filesystem::path targetFolder;
};

} // namespace corvane::app
