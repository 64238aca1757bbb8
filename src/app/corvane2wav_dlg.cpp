/*
 * Drives the converter's main dialog: it moves settings between the controls and settings_, and
 * starts and stops a worker thread that does the conversion. A joinable worker_ is the sign that a
 * run is on; it stays joinable until OnWorkerFinished, posted by the worker as its last step,
 * joins it on the UI thread. stopRequested_ is shared with the worker, while exiting_ puts off
 * closing the window until the worker has ended.
 */
#include "app/corvane2wav_dlg.h"

#include <algorithm>
#include <array>

#include "app/about_dlg.h"
#include "app/conversion_worker.h"
#include "app/data_exchange.h"
#include "app/folder_picker.h"
#include "app/resources.h"

namespace corvane::app {

namespace {
// The system uses the low four bits of a system command itself, so they are masked off before
// comparing; kIdmAboutBox can match only if its own low four bits are zero.
constexpr unsigned kSysCommandMask = 0xFFF0;
// The encodings of the radio group 1010, 1011, 1013, in template order.
constexpr std::array kEncodingButtons{convert::OutputEncoding::Pcm16, convert::OutputEncoding::ALaw,
                                      convert::OutputEncoding::MuLaw};
} // namespace

convert::OutputEncoding EncodingOfRadioIndex(int index) {
    // An index of -1 or 3 falls back to PCM rather than reading outside the table.
    if (index < 0 || index >= static_cast<int>(kEncodingButtons.size())) return convert::OutputEncoding::Pcm16;
    return kEncodingButtons[static_cast<std::size_t>(index)];
}

int RadioIndexOfEncoding(convert::OutputEncoding encoding) {
    const auto it = std::find(kEncodingButtons.begin(), kEncodingButtons.end(), encoding);
    return static_cast<int>(it - kEncodingButtons.begin());
}

CCorvane2WavDlg::CCorvane2WavDlg(DialogPlatform& platform) : platform_(platform), icon_(kIdrMainFrame) {}

CCorvane2WavDlg::~CCorvane2WavDlg() {
    if (worker_.joinable()) {
        // The worker uses window_ and members of this object, and destroying a joinable
        // std::thread ends the process, so the run has to be over before the members go.
        stopRequested_ = true;
        WaitForWorker();
    }
}

void CCorvane2WavDlg::Create() {
    window_ = platform_.CreateDialogWindow(MainDialogTemplate(), nullptr);
    window_->SetCommandHandler([this](int id) { return OnCommand(id); });
    window_->SetSysCommandHandler([this](unsigned command) { return OnSysCommand(command); });
    OnInitDialog();
}

int CCorvane2WavDlg::DoModal() {
    Create();
    return window_->RunModal();
}

void CCorvane2WavDlg::DoDataExchange(bool saveAndValidate) {
    const DataExchange dx{*window_, saveAndValidate};
    DdxText(dx, kIdcSourceEdit, settings_.sourceFolder);
    DdxText(dx, kIdcTargetEdit, settings_.targetFolder);
    DdxCheck(dx, kIdcMirrorCheck, settings_.mirrorSubfolders);
    DdxCheck(dx, kIdcMonoCheck, settings_.monoOutput);
    int radio = RadioIndexOfEncoding(settings_.encoding);
    DdxRadio(dx, kIdcPcmRadio, radio);
    if (saveAndValidate) settings_.encoding = EncodingOfRadioIndex(radio);
}

bool CCorvane2WavDlg::OnInitDialog() {
    DoDataExchange(false);
    const std::string aboutItem = LoadResourceString(kIdsAboutBox);
    if (!aboutItem.empty()) window_->AppendSystemMenuItem(kIdmAboutBox, aboutItem);
    window_->SetIcon(icon_);
    return true;
}

bool CCorvane2WavDlg::OnCommand(int id) {
    switch (id) {
    case kIdcBrowseSource: OnBrowseSource(); return true;
    case kIdcBrowseTarget: OnBrowseTarget(); return true;
    case kIdOk: OnStartStop(); return true;
    case kIdcAbout: OnAbout(); return true;
    case kIdCancel: OnExit(); return true;
    default: return false;
    }
}

bool CCorvane2WavDlg::OnSysCommand(unsigned command) {
    if ((command & kSysCommandMask) == kIdmAboutBox) {
        OnAbout();
        return true;
    }
    return false;
}

void CCorvane2WavDlg::BrowseInto(int editId, const std::string& title) {
    const FolderPickerStyle style =
        SupportsFolderPicker(platform_.OsVersion()) ? FolderPickerStyle::Modern : FolderPickerStyle::Legacy;
    // Without a folder picked, the edit keeps its text. settings_ takes a new folder only at the
    // next Start/Stop press.
    if (const auto folder = platform_.PickFolder(*window_, style, title)) window_->SetControlText(editId, *folder);
}

void CCorvane2WavDlg::OnBrowseSource() { BrowseInto(kIdcSourceEdit, "请选择录音所在的源目录"); }

void CCorvane2WavDlg::OnBrowseTarget() { BrowseInto(kIdcTargetEdit, "请选择转换后保存目标"); }

void CCorvane2WavDlg::OnStartStop() {
    if (exiting_) return;
    DoDataExchange(true);
    if (worker_.joinable()) {
        // Running: ask for a stop. Stopping already: nothing more to do.
        stopRequested_ = true;
        return;
    }
    // An empty folder would send the walk to the root of the file system.
    if (settings_.sourceFolder.empty()) {
        window_->SetControlText(kIdcStatus, "请选择源目录");
        return;
    }
    if (settings_.targetFolder.empty()) {
        window_->SetControlText(kIdcStatus, "请选择目标目录");
        return;
    }
    // The worker leaves the flag true when it ends, so without this a second run would begin with
    // a stop already requested.
    stopRequested_ = false;
    // The run works on its own copy of the settings: this handler reads the controls into
    // settings_ even on a Stop press, which must not alter a run under way.
    worker_ = std::thread([this, run = settings_] {
        ConversionWorker(*window_, stopRequested_, run);
        // A thread cannot join itself, so the join is handed to the UI thread.
        window_->PostToUi([this] { OnWorkerFinished(); });
    });
}

void CCorvane2WavDlg::OnWorkerFinished() {
    worker_.join(); // the worker has returned; this only reaps the thread
    if (exiting_) window_->EndDialog(kIdCancel);
}

void CCorvane2WavDlg::OnAbout() {
    if (exiting_) return;
    CAboutDlg about(platform_, window_.get());
    about.DoModal();
}

void CCorvane2WavDlg::WaitForWorker() {
    // Only OnWorkerFinished joins the worker, so WaitUntil has to go on running posted calls for
    // this to come true.
    window_->WaitUntil([this] { return !worker_.joinable(); });
}

void CCorvane2WavDlg::OnExit() {
    if (worker_.joinable()) {
        // Let the current file be written whole: the window keeps handling
        // events and closes once the worker has ended (OnWorkerFinished).
        // Waiting here in a nested loop instead could stall the worker when
        // this handler itself runs from a queued call.
        exiting_ = true;
        stopRequested_ = true;
        return;
    }
    window_->EndDialog(kIdCancel);
}

} // namespace corvane::app
