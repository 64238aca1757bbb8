// Resource numbers and the dialog templates of the program: what its resource
// script holds.
#pragma once

#include <string>

#include "app/dialog_template.h"

namespace corvane::app {

inline constexpr int kAboutDialogTemplateId = 100;
inline constexpr int kAboutItemStringId = 101;    // the system-menu item's text
inline constexpr int kMainDialogTemplateId = 102;
inline constexpr int kDetailsDialogTemplateId = 103;
inline constexpr int kConfirmationTemplateId = 104; // a question with two answers
inline constexpr int kInventoryTemplateId = 105;    // the check before converting ("录音检查")
inline constexpr int kAppIconId = 128;            // the application icon
inline constexpr unsigned kAboutCommand = 0x0010; // system-menu command of the About item

// Controls of the main dialog.
inline constexpr int kSourceEditId = 1000;
inline constexpr int kTargetEditId = 1001;
inline constexpr int kMirrorCheckId = 1002;
inline constexpr int kBrowseSourceId = 1003;
inline constexpr int kBrowseTargetId = 1004;
inline constexpr int kStatusId = 1005;
inline constexpr int kAboutButtonId = 1006;
inline constexpr int kMonoCheckId = 1007;
inline constexpr int kPcmRadioId = 1010;
inline constexpr int kALawRadioId = 1011;
inline constexpr int kMuLawRadioId = 1013;
inline constexpr int kProgressId = 1008;
inline constexpr int kWavRadioId = 1020; // the output formats, in OutputFormat order
inline constexpr int kFlacRadioId = 1021;
inline constexpr int kOpusRadioId = 1022;
inline constexpr int kMp3RadioId = 1023;
inline constexpr int kSplitCheckId = 1024;
inline constexpr int kUpdateCheckId = 1025;
inline constexpr int kDetailsButtonId = 1026;
inline constexpr int kAllEncodingsCheckId = 1027; // the other WAV encodings, as -a converts them
inline constexpr int kOpenTargetId = 1028;        // opens the target folder in the file manager
inline constexpr int kEstimateId = 1029;          // the time a run has left, beside the bar
inline constexpr int kInventoryButtonId = 1030;   // "检查…": the inventory of the source folder

// Controls of the inventory window.
inline constexpr int kInventoryListId = 1110;

// Controls of the details window.
inline constexpr int kDetailsListId = 1100;
inline constexpr int kSaveDetailsId = 1101;

// Controls of the About box.
inline constexpr int kDownloadLinkId = 1013;

const DialogTemplate& MainDialogTemplate();
const DialogTemplate& AboutDialogTemplate();
const DialogTemplate& DetailsDialogTemplate();
const DialogTemplate& InventoryDialogTemplate();
// A question and its two answers: `yes` ends the box with kIdOk, `no`
// (the default button, Escape and the close box too) with kIdCancel.
DialogTemplate ConfirmationTemplate(const std::string& caption, const std::string& question, const std::string& yes,
                                    const std::string& no);

// The program's version as the About box shows it: "<version> 版本".
std::string VersionText();

// A string of the string table; empty when there is none of that number.
std::string LoadResourceString(int id);

} // namespace corvane::app
