/*
 * Runs the main dialog of a folder conversion, from filling its controls to closing it. Settings
 * travel between the controls and settings_ through DoDataExchange, and are loaded when the window
 * is created and saved on a start or an exit. A start hands a copy of them to a worker thread;
 * when that ends it posts OnWorkerFinished, which joins it on the UI thread. Until then worker_
 * stays joinable, and the start, exit and destructor paths use this to tell whether a run is still
 * going.
 */
#include "app/main_dialog.h"

#include <algorithm>
#include <array>

#include "app/about_dialog.h"
#include "app/conversion_worker.h"
#include "app/data_exchange.h"
#include "app/folder_picker.h"
#include "app/remembered_settings.h"
#include "app/resources.h"
#include "platform/path.h"

namespace corvane::app {

namespace {
// The low four bits of a system command belong to Windows, so they are masked off before
// comparing: 0x0013 and 0x0010 both match the About item.
constexpr unsigned kSysCommandMask = 0xFFF0;
// The encodings of the radio group 1010, 1011, 1013, in template order.
constexpr std::array kEncodingButtons{convert::OutputEncoding::Pcm16, convert::OutputEncoding::ALaw,
                                      convert::OutputEncoding::MuLaw};
// The formats of the radio group 1020..1023, in template order.
constexpr std::array kFormatButtons{convert::OutputFormat::Wav, convert::OutputFormat::Flac,
                                    convert::OutputFormat::Opus, convert::OutputFormat::Mp3};
// Indexed by the numeric value of OutputFormat, so the order must follow the enum.
constexpr std::array kFormatNames{"WAV", "FLAC", "Opus", "MP3"};
constexpr std::array kFormatIds{kWavRadioId, kFlacRadioId, kOpusRadioId, kMp3RadioId};
} // namespace

std::filesystem::path DroppedFolder(const std::filesystem::path& dropped) {
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be examined counts as a file and
    // yields its parent.
    if (std::filesystem::is_directory(dropped, error)) return dropped;
    return dropped.parent_path();
}

std::string FormatUnavailableText(convert::OutputFormat format) {
    return std::string("这个版本不能写 ") + kFormatNames[static_cast<std::size_t>(format)] +
           "：它编译时没有 libsndfile";
}

convert::OutputEncoding EncodingOfRadioIndex(int index) {
    // The index counts buttons, not control ids: 2 gives µ-law although its id is 1013.
    if (index < 0 || index >= static_cast<int>(kEncodingButtons.size())) return convert::OutputEncoding::Pcm16;
    return kEncodingButtons[static_cast<std::size_t>(index)];
}

int RadioIndexOfEncoding(convert::OutputEncoding encoding) {
    const auto it = std::find(kEncodingButtons.begin(), kEncodingButtons.end(), encoding);
    return static_cast<int>(it - kEncodingButtons.begin());
}

MainDialog::MainDialog(DialogPlatform& platform, std::function<bool(convert::OutputFormat)> formatAvailable)
    : platform_(platform), formatAvailable_(std::move(formatAvailable)), icon_(kAppIconId) {}

MainDialog::~MainDialog() {
    if (worker_.joinable()) {
        stopRequested_ = true;
        // Destroying a std::thread that is still joinable would terminate the program.
        WaitForWorker();
    }
}

void MainDialog::Create() {
    window_ = platform_.CreateDialogWindow(MainDialogTemplate(), nullptr);
    window_->SetCommandHandler([this](int id) { return OnCommand(id); });
    window_->SetSysCommandHandler([this](unsigned command) { return OnSysCommand(command); });
    window_->SetDropHandler([this](int id, const std::string& path) { OnDrop(id, path); });
    // Needs window_, which the exchange and the enabling of controls work on.
    OnInitDialog();
}

int MainDialog::DoModal() {
    Create();
    return window_->RunModal();
}

// True reads the controls into settings_, false writes settings_ to the controls. The radio groups
// go through local indexes, so that a group with no button checked (-1) becomes PCM or WAV instead
// of an invalid enum value.
void MainDialog::DoDataExchange(bool saveAndValidate) {
    const DataExchange dx{*window_, saveAndValidate};
    ExchangeText(dx, kSourceEditId, settings_.sourceFolder);
    ExchangeText(dx, kTargetEditId, settings_.targetFolder);
    ExchangeCheck(dx, kMirrorCheckId, settings_.mirrorSubfolders);
    ExchangeCheck(dx, kMonoCheckId, settings_.monoOutput);
    int radio = RadioIndexOfEncoding(settings_.encoding);
    ExchangeRadio(dx, kPcmRadioId, radio);
    if (saveAndValidate) settings_.encoding = EncodingOfRadioIndex(radio);
    int format = static_cast<int>(settings_.format);
    ExchangeRadio(dx, kWavRadioId, format);
    if (saveAndValidate) {
        settings_.format = format < 0 || format >= static_cast<int>(kFormatButtons.size())
                               ? convert::OutputFormat::Wav
                               : kFormatButtons[static_cast<std::size_t>(format)];
    }
    ExchangeCheck(dx, kSplitCheckId, settings_.splitChannels);
    ExchangeCheck(dx, kUpdateCheckId, settings_.update);
}

// Mono and split channels exclude each other; the encoding is WAV's alone.
void MainDialog::EnableOptions() {
    // Each box disables the other, so with both checked neither could be cleared again;
    // OnInitDialog therefore drops one before the first exchange.
    window_->EnableControl(kSplitCheckId, !window_->IsChecked(kMonoCheckId));
    window_->EnableControl(kMonoCheckId, !window_->IsChecked(kSplitCheckId));
    const bool wav = window_->IsChecked(kWavRadioId);
    for (const int id : {kPcmRadioId, kALawRadioId, kMuLawRadioId}) window_->EnableControl(id, wav);
}

bool MainDialog::OnInitDialog() {
    // Remembered values are corrected in settings_ before the exchange shows them: a remembered
    // format that is not available falls back to WAV here.
    ApplySettingsValues(platform_.LoadSettings(), settings_);
    for (std::size_t i = 0; i < kFormatButtons.size(); ++i) {
        if (formatAvailable_(kFormatButtons[i])) continue;
        window_->EnableControl(kFormatIds[i], false);
        window_->SetToolTip(kFormatIds[i], FormatUnavailableText(kFormatButtons[i]));
        if (settings_.format == kFormatButtons[i]) settings_.format = convert::OutputFormat::Wav;
    }
    // Both options remembered on (by hand in the settings): mono wins.
    if (settings_.monoOutput) settings_.splitChannels = false;
    DoDataExchange(false);
    // Comes after the exchange because it reads the check boxes and radio buttons, not settings_.
    EnableOptions();
    window_->EnableControl(kDetailsButtonId, false);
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
    case kDetailsButtonId: OpenDetails(); return true;
    case kMonoCheckId:
    case kSplitCheckId:
    case kWavRadioId:
    case kFlacRadioId:
    case kOpusRadioId:
    case kMp3RadioId: EnableOptions(); return true;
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
    // Without a folder from the picker the field keeps its text.
    if (const auto folder = platform_.PickFolder(*window_, style, title)) window_->SetControlText(editId, *folder);
}

void MainDialog::OnBrowseSource() { BrowseInto(kSourceEditId, "请选择录音所在的源目录"); }

void MainDialog::OnBrowseTarget() { BrowseInto(kTargetEditId, "请选择转换后保存目标"); }

// One button both starts and stops; worker_ decides which. A click after the worker has ended but
// before OnWorkerFinished has run still counts as a stop, so a joinable thread is never assigned
// over.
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
    platform_.SaveSettings(ToSettingsValues(settings_));
    // The last run's details go with it.
    details_.reset();
    lastDetails_.clear();
    runDetails_.clear();
    window_->EnableControl(kDetailsButtonId, false);
    // Must be cleared before the thread starts: it is true initially and after a stopped run, and
    // the new worker is given this same flag.
    stopRequested_ = false;
    // The worker gets its own copy of the settings, since a click on Stop or Exit rewrites
    // settings_ during the run.
    worker_ = std::thread([this, run = settings_] {
        ConversionWorker(*window_, stopRequested_, run, runDetails_);
        // Posted as the worker's last step, because a thread cannot join itself.
        window_->PostToUi([this] { OnWorkerFinished(); });
    });
}

void MainDialog::OnWorkerFinished() {
    worker_.join(); // the worker has returned; this only reaps the thread
    if (exiting_) {
        window_->EndDialog(kIdCancel);
        return;
    }
    // Read only after the join, so runDetails_ needs no lock.
    lastDetails_ = AsListRows(runDetails_);
    // A run without rows leaves the details button disabled, as OnStartStop set it.
    if (lastDetails_.empty()) return;
    window_->EnableControl(kDetailsButtonId, true);
    OpenDetails();
}

// The window is created once per run and shown again on later calls. Its rows are set only at
// creation; they cannot go stale because OnStartStop discards the window before a new run.
void MainDialog::OpenDetails() {
    if (lastDetails_.empty()) return;
    if (!details_) {
        details_ = platform_.CreateDialogWindow(DetailsDialogTemplate(), window_.get());
        details_->SetCommandHandler([this](int id) {
            if (id != kSaveDetailsId) return false;
            SaveDetailsAs();
            return true;
        });
        details_->SetRows(kDetailsListId, lastDetails_);
    }
    details_->Show();
}

void MainDialog::SaveDetailsAs() {
    const auto file = platform_.PickSaveFile(*details_, "转换详情.txt");
    if (!file) return;
    const convert::Status saved = SaveDetails(platform::Utf8ToPath(*file), lastDetails_);
    // The failure is reported in the main window's status line, not in the details window.
    if (!saved) window_->SetControlText(kStatusId, "无法保存转换详情：" + saved.Error().message);
}

void MainDialog::OnDrop(int id, const std::string& path) {
    if (id != kSourceEditId && id != kTargetEditId) return;
    window_->SetControlText(id, platform::PathToUtf8(DroppedFolder(platform::Utf8ToPath(path))));
}

void MainDialog::OnAbout() {
    // With an exit pending, OnWorkerFinished may end the main window at any moment, so no modal
    // box is opened over it.
    if (exiting_) return;
    AboutDialog about(platform_, window_.get());
    about.DoModal();
}

void MainDialog::WaitForWorker() {
    // Only OnWorkerFinished joins the thread, so this wait ends only if WaitUntil keeps running
    // posted work; it belongs on the UI thread.
    window_->WaitUntil([this] { return !worker_.joinable(); });
}

void MainDialog::OnExit() {
    DoDataExchange(true);
    // Unlike a start, an exit saves the settings even when a folder field is empty.
    platform_.SaveSettings(ToSettingsValues(settings_));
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
