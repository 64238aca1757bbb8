/*
 * Allows the picker when no version is reported, or when an NT report has major version exactly 6.
 */
#include "app/folder_picker.h"

namespace corvane::app {

namespace {
constexpr unsigned kPlatformWin32Nt = 2;
} // namespace

bool SupportsFolderPicker(const std::optional<ReportedOsVersion>& reported) {
    if (!reported) return true;
    return reported->platformId == kPlatformWin32Nt && reported->major == 6;
}

} // namespace corvane::app
