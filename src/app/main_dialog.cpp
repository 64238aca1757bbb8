#include "app/main_dialog.h"

#include <algorithm>
#include <array>

#include "app/about_dialog.h"
#include "app/conversion_worker.h"
#include "app/data_exchange.h"
#include "app/folder_picker.h"
#include "app/resources.h"

namespace corvane::app {

namespace {
constexpr unsigned kSysCommandMask = 0xFFF0;
// The encodings of the radio group 1010, 1011, 1013, in template order.
constexpr std::array kEncodingButtons{convert::OutputEncoding::Pcm16, convert::OutputEncoding::ALaw,
                                      convert::OutputEncoding::MuLaw};
} // namespace

convert::OutputEncoding EncodingOfRadioIndex(int index) {
    if (index < 0 || index >= static_cast<int>(kEncodingButtons.size())) return convert::OutputEncoding::Pcm16;
    return kEncodingButtons[static_cast<std::size_t>(index)];
}

int RadioIndexOfEncoding(convert::OutputEncoding encoding) {
    const auto it = std::find(kEncodingButtons.begin(), kEncodingButtons.end(), encoding);
    return static_cast<int>(it - kEncodingButtons.begin());
}

MainDialog::MainDialog(DialogPlatform& platform) : platform_(platform), icon_(kAppIconId) {}

MainDialog::~MainDialog() {
    if (worker_.joinable()) {
        stopRequested_ = true;
        WaitForWorker();
    }
}

void MainDialog::Create() {
    window_ = platform_.CreateDialogWindow(MainDialogTemplate(), nullptr);
    window_->SetCommandHandler([this](int id) { return OnCommand(id); });
    window_->SetSysCommandHandler([this](unsigned command) { return OnSysCommand(command); });
    OnInitDialog();
}

int MainDialog::DoModal() {
    Create();
    return window_->RunModal();
}

void MainDialog::DoDataExchange(bool saveAndValidate) {
    const DataExchange dx{*window_, saveAndValidate};
    ExchangeText(dx, kSourceEditId, settings_.sourceFolder);
    ExchangeText(dx, kTargetEditId, settings_.targetFolder);
    ExchangeCheck(dx, kMirrorCheckId, settings_.mirrorSubfolders);
    ExchangeCheck(dx, kMonoCheckId, settings_.monoOutput);
    int radio = RadioIndexOfEncoding(settings_.encoding);
    ExchangeRadio(dx, kPcmRadioId, radio);
    if (saveAndValidate) settings_.encoding = EncodingOfRadioIndex(radio);
}

bool MainDialog::OnInitDialog() {
    DoDataExchange(false);
    const std::string aboutItem = LoadResourceString(kAboutItemStringId);
    if (!aboutItem.empty()) window_->AppendSystemMenuItem(kAboutCommand, aboutItem);
    window_->SetIcon(icon_);
    return true;
}

bool MainDialog::OnCommand(int id) {
    switch (id) {
    case kBrowseSourceId: OnBrowseSource(); return true;
    case kBrowseTargetId: OnBrowseTarget(); return true;
    case kIdOk: OnStartStop(); return true;
    case kAboutButtonId: OnAbout(); return true;
    case kIdCancel: OnExit(); return true;
    default: return false;
    }
}

bool MainDialog::OnSysCommand(unsigned command) {
    if ((command & kSysCommandMask) == kAboutCommand) {
        OnAbout();
        return true;
    }
    return false;
}

void MainDialog::BrowseInto(int editId, const std::string& title) {
    const FolderPickerStyle style =
        SupportsFolderPicker(platform_.OsVersion()) ? FolderPickerStyle::Modern : FolderPickerStyle::Legacy;
    if (const auto folder = platform_.PickFolder(*window_, style, title)) window_->SetControlText(editId, *folder);
}

void MainDialog::OnBrowseSource() { BrowseInto(kSourceEditId, "请选择录音所在的源目录"); }

void MainDialog::OnBrowseTarget() { BrowseInto(kTargetEditId, "请选择转换后保存目标"); }

void MainDialog::OnStartStop() {
    if (exiting_) return;
    DoDataExchange(true);
    if (worker_.joinable()) {
        // Running: ask for a stop. Stopping already: nothing more to do.
        stopRequested_ = true;
        return;
    }
    // An empty folder would send the walk to the root of the file system.
    if (settings_.sourceFolder.empty()) {
        window_->SetControlText(kStatusId, "请选择源目录");
        return;
    }
    if (settings_.targetFolder.empty()) {
        window_->SetControlText(kStatusId, "请选择目标目录");
        return;
    }
    stopRequested_ = false;
    worker_ = std::thread([this, run = settings_] {
        ConversionWorker(*window_, stopRequested_, run);
        window_->PostToUi([this] { OnWorkerFinished(); });
    });
}

void MainDialog::OnWorkerFinished() {
    worker_.join(); // the worker has returned; this only reaps the thread
    if (exiting_) window_->EndDialog(kIdCancel);
}

void MainDialog::OnAbout() {
    if (exiting_) return;
    AboutDialog about(platform_, window_.get());
    about.DoModal();
}

void MainDialog::WaitForWorker() {
    window_->WaitUntil([this] { return !worker_.joinable(); });
}

void MainDialog::OnExit() {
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
