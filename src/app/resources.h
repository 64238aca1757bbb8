// Resource numbers and the dialog templates of the program: what its resource
// script holds.
#pragma once

#include <string>

#include "app/dialog_template.h"

namespace corvane::app {

inline constexpr int kIddAboutBox = 100;
inline constexpr int kIdsAboutBox = 101;   // the system-menu item's text
inline constexpr int kIddMain = 102;
inline constexpr int kIdrMainFrame = 128;  // the application icon
inline constexpr unsigned kIdmAboutBox = 0x0010; // system-menu command of the About item

// Controls of the main dialog.
inline constexpr int kIdcSourceEdit = 1000;
inline constexpr int kIdcTargetEdit = 1001;
inline constexpr int kIdcMirrorCheck = 1002;
inline constexpr int kIdcBrowseSource = 1003;
inline constexpr int kIdcBrowseTarget = 1004;
inline constexpr int kIdcStatus = 1005;
inline constexpr int kIdcAbout = 1006;
inline constexpr int kIdcMonoCheck = 1007;
inline constexpr int kIdcPcmRadio = 1010;
inline constexpr int kIdcALawRadio = 1011;
inline constexpr int kIdcMuLawRadio = 1013;

// Controls of the About box.
inline constexpr int kIdcDownloadLink = 1013;

const DialogTemplate& MainDialogTemplate();
const DialogTemplate& AboutDialogTemplate();

// A string of the string table; empty when there is none of that number.
std::string LoadResourceString(int id);

} // namespace corvane::app
