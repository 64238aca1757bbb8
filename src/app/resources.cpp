#include "app/resources.h"

#ifndef CORVANE_DOWNLOAD_URL
#error "CORVANE_DOWNLOAD_URL must name the download page"
#endif
#ifndef CORVANE_VERSION
#error "CORVANE_VERSION must give the program's version"
#endif

namespace corvane::app {

namespace {

using K = ControlKind;

// A dialog's frame in the program's font.
DialogTemplate Frame(int id, std::string caption, int width, int height, std::uint32_t styles) {
    // Width, height and the control rectangles are in dialog units and not pixels; they are scaled
    // by the size of the font chosen here.
    DialogTemplate t;
    t.id = id;
    t.caption = std::move(caption);
    t.width = width;
    t.height = height;
    t.fontName = "MS Shell Dlg";
    t.fontPoints = 9;
    t.styles = styles;
    return t;
}

DialogTemplate BuildMainDialog() {
    DialogTemplate t =
        Frame(kMainDialogTemplateId, "Corvane2Wav", 340, 166, kPopup | kCaption | kSysMenu | kThickFrame | kAppWindow);
    // The original controls keep their order and their places, but for the
    // status line and the three buttons, which sit below the options added
    // since as one block, the buttons the last row.
    constexpr int kBlockDown = 44;
    t.controls = {
        {kSourceEditId, K::Edit, "", {54, 12, 229, 14}, kBorder | kAutoHScroll | kTabStop},
        {kBrowseSourceId, K::PushButton, "...", {291, 11, 19, 14}, kTabStop},
        {kTargetEditId, K::Edit, "", {55, 29, 228, 14}, kBorder | kAutoHScroll | kTabStop},
        {kBrowseTargetId, K::PushButton, "...", {291, 28, 19, 14}, kTabStop},
        {kMirrorCheckId, K::AutoCheckBox, "创建相同目标", {54, 46, 57, 10}, kTabStop},
        {kMonoCheckId, K::AutoCheckBox, "输出单声道", {121, 47, 50, 10}, kTabStop},
        {kPcmRadioId, K::AutoRadioButton, "无压缩PCM", {54, 62, 50, 10}, kGroup},
        {kALawRadioId, K::AutoRadioButton, "A-law", {122, 63, 33, 10}, 0},
        {kMuLawRadioId, K::AutoRadioButton, "U-law", {179, 64, 33, 10}, 0},
        // Added below the original options, in their style.
        {kWavRadioId, K::AutoRadioButton, "&WAV", {54, 78, 40, 10}, kGroup},
        {kFlacRadioId, K::AutoRadioButton, "&FLAC", {98, 78, 40, 10}, 0},
        {kOpusRadioId, K::AutoRadioButton, "&Opus", {142, 78, 40, 10}, 0},
        {kMp3RadioId, K::AutoRadioButton, "&MP3", {186, 78, 40, 10}, 0},
        {kInventoryButtonId, K::PushButton, "检查…(&K)", {272, 76, 61, 14}, kGroup | kTabStop},
        {kSplitCheckId, K::AutoCheckBox, "分声道输出(&S)", {54, 93, 72, 10}, kGroup | kTabStop},
        {kUpdateCheckId, K::AutoCheckBox, "只转换新的或更改的录音(&N)", {130, 93, 150, 10}, kTabStop},
        {kAllEncodingsCheckId, K::AutoCheckBox, "同时转换其他编码的 WAV 文件（A-law、GSM 等）(&E)",
         {54, 107, 190, 10}, kTabStop},
        {kDetailsButtonId, K::PushButton, "详情(&D)…", {7, 100 + kBlockDown, 56, 14}, kGroup | kTabStop},
        {kIdOk, K::DefPushButton, "开始", {70, 100 + kBlockDown, 50, 14}, kGroup | kTabStop},
        {kIdCancel, K::PushButton, "退出", {134, 100 + kBlockDown, 50, 14}, kTabStop},
        {kAboutButtonId, K::PushButton, "关于", {198, 100 + kBlockDown, 50, 14}, kTabStop},
        {kOpenTargetId, K::PushButton, "打开目标文件夹(&T)", {252, 100 + kBlockDown, 81, 14}, kTabStop},
        {kIdStatic, K::Text, "源目录：", {19, 15, 28, 8}, kLeft},
        {kIdStatic, K::Text, "目标目录：", {12, 30, 35, 8}, kLeft},
        {kStatusId, K::Text, "", {54, 82 + kBlockDown, 228, 10}, kLeft | kStaticEdge},
        {kProgressId, K::Progress, "", {54, 93 + kBlockDown, 228, 5}, 0},
        // Above the status line's end, clear of the block below.
        {kEstimateId, K::Text, "", {248, 113, 85, 10}, kLeft},
        {kIdStatic, K::Text, "输出格式：", {12, 79, 40, 8}, kLeft},
    };
    return t;
}

DialogTemplate BuildAboutBox() {
    DialogTemplate t =
        Frame(kAboutDialogTemplateId, "关于 Corvane2Wav", 155, 104, kPopup | kModalFrame | kCaption | kSysMenu);
    t.controls = {
        {kIdStatic, K::Icon, std::to_string(kAppIconId), {14, 14, 20, 20}, 0},
        {kIdStatic, K::Text, "Corvane 录音转标准Wave声音", {42, 14, 101, 8}, kLeft | kNoPrefix},
        {kIdOk, K::DefPushButton, "确定", {50, 83, 50, 14}, kGroup | kTabStop},
        {kIdStatic, K::Text, VersionText(), {65, 26, 46, 8}, kLeft | kNoPrefix},
        {kDownloadLinkId, K::Hyperlink, "网站下载最新程序", {45, 51, 60, 14}, kTabStop},
    };
    // Tied to the link control by its id; without an entry here the link would be drawn but open
    // nothing.
    t.hyperlinks = {{kDownloadLinkId, CORVANE_DOWNLOAD_URL, "", "", false}};
    return t;
}

DialogTemplate BuildDetailsWindow() {
    DialogTemplate t =
        Frame(kDetailsDialogTemplateId, "转换详情", 360, 196, kPopup | kCaption | kSysMenu | kThickFrame);
    // The list grows with the window, the buttons keep to its corner.
    t.controls = {
        {kDetailsListId, K::List, "文件\t状态\t原因", {7, 7, 346, 162}, kBorder | kTabStop | kGrowWidth | kGrowHeight},
        {kSaveDetailsId, K::PushButton, "保存…", {246, 175, 50, 14}, kTabStop | kStickRight | kStickBottom},
        {kIdOk, K::DefPushButton, "关闭", {303, 175, 50, 14}, kTabStop | kStickRight | kStickBottom},
    };
    return t;
}

DialogTemplate BuildInventoryWindow() {
    DialogTemplate t =
        Frame(kInventoryTemplateId, "录音检查", 300, 196, kPopup | kCaption | kSysMenu | kThickFrame);
    t.controls = {
        {kInventoryListId, K::List, "项目\t内容", {7, 7, 286, 162}, kBorder | kTabStop | kGrowWidth | kGrowHeight},
        {kIdOk, K::DefPushButton, "关闭", {243, 175, 50, 14}, kTabStop | kStickRight | kStickBottom},
    };
    return t;
}

} // namespace

std::string VersionText() { return std::string(CORVANE_VERSION) + " 版本"; }

const DialogTemplate& InventoryDialogTemplate() {
    static const DialogTemplate inventory = BuildInventoryWindow();
    return inventory;
}

DialogTemplate ConfirmationTemplate(const std::string& caption, const std::string& question,
                                    const std::string& yes, const std::string& no) {
    DialogTemplate t = Frame(kConfirmationTemplateId, caption, 220, 58, kPopup | kModalFrame | kCaption | kSysMenu);
    // Enter and Escape keep what goes on: "no" is the default and the cancel.
    t.controls = {
        {kIdStatic, K::Text, question, {10, 10, 200, 18}, kLeft | kNoPrefix},
        {kIdOk, K::PushButton, yes, {76, 36, 66, 14}, kGroup | kTabStop},
        {kIdCancel, K::DefPushButton, no, {146, 36, 66, 14}, kTabStop},
    };
    return t;
}

const DialogTemplate& DetailsDialogTemplate() {
    // Built on the first call, which C++ makes thread-safe for a local static, and kept until the
    // program ends, so callers may hold on to the reference.
    static const DialogTemplate details = BuildDetailsWindow();
    return details;
}

const DialogTemplate& MainDialogTemplate() {
    static const DialogTemplate main = BuildMainDialog();
    return main;
}

const DialogTemplate& AboutDialogTemplate() {
    static const DialogTemplate about = BuildAboutBox();
    return about;
}

// An unknown id gives an empty string and no error.
std::string LoadResourceString(int id) {
    if (id == kAboutItemStringId) return "关于 Corvane2Wav(&A)...";
    return {};
}

} // namespace corvane::app
