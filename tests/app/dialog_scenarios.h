// What every backend's dialog tests check in the same way: the templates'
// frames, their tab orders, the main dialog's original controls and the
// texts of a run. The Qt tests and the Win32 tests run each scenario on
// their own windows, with their own keys.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/dialog_template.h"
#include "app/resources.h"

namespace corvane::app::test {

inline const DialogTemplate& TemplateById(int id) {
    if (id == kMainDialogTemplateId) return MainDialogTemplate();
    if (id == kDetailsDialogTemplateId) return DetailsDialogTemplate();
    return AboutDialogTemplate();
}

inline const std::vector<int> kDialogIds{kMainDialogTemplateId, kAboutDialogTemplateId, kDetailsDialogTemplateId};

struct FrameScenario {
    const char* name;
    int dialog;
    std::string caption;
    int width; // dialog units
    int height;
    bool resizable;
};

inline const std::vector<FrameScenario> kFrames{
    {"main", kMainDialogTemplateId, "Corvane2Wav", 340, 166, true},
    {"about", kAboutDialogTemplateId, "关于 Corvane2Wav", 155, 104, false},
    {"details", kDetailsDialogTemplateId, "转换详情", 360, 196, true},
};

struct TabScenario {
    const char* name;
    int dialog;
    int checkedRadio; // the radio of each group checked before the first Tab (0: none)
    std::vector<int> order; // from the first focus, Tab by Tab, round to the start
};

// Tab stops at the checked button of a radio group (the first one when none
// is), as the Windows dialog manager does.
inline const std::vector<TabScenario> kTabOrders{
    {"main, nothing checked", kMainDialogTemplateId, 0,
     {1000, 1003, 1001, 1004, 1002, 1007, 1010, 1020, 1030, 1024, 1025, 1027, 1026, 1, 2, 1006, 1028, 1000}},
    {"main, u-law and MP3", kMainDialogTemplateId, 1,
     {1000, 1003, 1001, 1004, 1002, 1007, 1013, 1023, 1030, 1024, 1025, 1027, 1026, 1, 2, 1006, 1028, 1000}},
    {"about", kAboutDialogTemplateId, 0, {1, 1013, 1}},
    {"details", kDetailsDialogTemplateId, 0, {1100, 1101, 1, 1100}},
};

// The main dialog's controls as they always were, but for the status line
// and the three buttons: those moved down as one block, 44 units, below the
// options added since, so that the buttons are the last row.
inline const std::vector<ControlTemplate> kOriginalMainControls{
    {1000, ControlKind::Edit, "", {54, 12, 229, 14}, 0},
    {1003, ControlKind::PushButton, "...", {291, 11, 19, 14}, 0},
    {1001, ControlKind::Edit, "", {55, 29, 228, 14}, 0},
    {1004, ControlKind::PushButton, "...", {291, 28, 19, 14}, 0},
    {1002, ControlKind::AutoCheckBox, "创建相同目标", {54, 46, 57, 10}, 0},
    {1007, ControlKind::AutoCheckBox, "输出单声道", {121, 47, 50, 10}, 0},
    {1010, ControlKind::AutoRadioButton, "无压缩PCM", {54, 62, 50, 10}, 0},
    {1011, ControlKind::AutoRadioButton, "A-law", {122, 63, 33, 10}, 0},
    {1013, ControlKind::AutoRadioButton, "U-law", {179, 64, 33, 10}, 0},
    {kIdOk, ControlKind::DefPushButton, "开始", {70, 144, 50, 14}, 0},
    {kIdCancel, ControlKind::PushButton, "退出", {134, 144, 50, 14}, 0},
    {1006, ControlKind::PushButton, "关于", {198, 144, 50, 14}, 0},
    {kIdStatic, ControlKind::Text, "源目录：", {19, 15, 28, 8}, 0},
    {kIdStatic, ControlKind::Text, "目标目录：", {12, 30, 35, 8}, 0},
    {1005, ControlKind::Text, "", {54, 126, 228, 10}, 0},
};

// The status of the `number`th file of `total`: "正在转：<name>（n/total）".
inline const std::string kConvertingPrefix = "正在转：";
inline std::string Converting(const std::string& name, std::size_t number, std::size_t total) {
    return kConvertingPrefix + name + "（" + std::to_string(number) + "/" + std::to_string(total) + "）";
}
// The name in such a status.
inline std::string NameIn(const std::string& status) {
    if (status.rfind(kConvertingPrefix, 0) != 0) return {};
    const std::string rest = status.substr(kConvertingPrefix.size());
    return rest.substr(0, rest.rfind("（"));
}

} // namespace corvane::app::test
