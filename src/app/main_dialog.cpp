#include "app/main_dialog.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>

#include "app/about_dialog.h"
#include "app/conversion_worker.h"
#include "app/data_exchange.h"
#include "app/folder_picker.h"
#include "app/inventory.h"
#include "app/remembered_settings.h"
#include "app/resources.h"
#include "platform/path.h"

namespace corvane::app {

namespace {
constexpr unsigned kSysCommandMask = 0xFFF0;
// The encodings of the radio group 1010, 1011, 1013, in template order.
constexpr std::array kEncodingButtons{convert::OutputEncoding::Pcm16, convert::OutputEncoding::ALaw,
                                      convert::OutputEncoding::MuLaw};
// The formats of the radio group 1020..1023, in template order.
constexpr std::array kFormatButtons{convert::OutputFormat::Wav, convert::OutputFormat::Flac,
                                    convert::OutputFormat::Opus, convert::OutputFormat::Mp3};
constexpr std::array kFormatNames{"WAV", "FLAC", "Opus", "MP3"};
constexpr std::array kFormatIds{kWavRadioId, kFlacRadioId, kOpusRadioId, kMp3RadioId};
// What a run leaves enabled: Start/Stop, Exit and About.
constexpr std::array kRunLocked{kSourceEditId, kBrowseSourceId, kTargetEditId, kBrowseTargetId, kMirrorCheckId,
                                kMonoCheckId, kPcmRadioId, kALawRadioId, kMuLawRadioId, kWavRadioId,
                                kFlacRadioId, kOpusRadioId, kMp3RadioId, kSplitCheckId, kUpdateCheckId,
                                kAllEncodingsCheckId, kDetailsButtonId, kOpenTargetId, kInventoryButtonId};

// The local time now, "%Y-%m-%d" or as asked.
std::string LocalTime(const char* format) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32] = {};
    std::strftime(text, sizeof text, format, &local);
    return text;
}
} // namespace

const char* const kExitQuestion = "转换尚未完成，确定要停止并退出吗？";
const char* const kStopAndExit = "停止并退出(&S)";
const char* const kGoOn = "继续转换(&C)";
const char* const kOtherEncodingsUnavailable = "此版本不支持其他编码：编译时没有 libsndfile";

std::filesystem::path DroppedFolder(const std::filesystem::path& dropped) {
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be examined counts as a file and
    // yields its parent.
    if (std::filesystem::is_directory(dropped, error)) return dropped;
    return dropped.parent_path();
}

std::string FormatUnavailableText(convert::OutputFormat format) {
    return std::string("此版本不支持 ") + kFormatNames[static_cast<std::size_t>(format)] +
           " 格式：编译时没有 libsndfile";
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

MainDialog::MainDialog(DialogPlatform& platform, std::function<bool(convert::OutputFormat)> formatAvailable,
                       std::function<bool()> otherEncodingsAvailable)
    : platform_(platform), formatAvailable_(std::move(formatAvailable)),
      otherEncodingsAvailable_(std::move(otherEncodingsAvailable)), icon_(kAppIconId) {}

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
    ExchangeCheck(dx, kAllEncodingsCheckId, settings_.allEncodings);
}

// Mono and split channels exclude each other; the encoding is WAV's alone.
// A run locks every field and option: what is shown is what runs.
void MainDialog::EnableOptions() {
    if (worker_.joinable()) {
        for (const int id : kRunLocked) window_->EnableControl(id, false);
        return;
    }
    for (const int id : {kSourceEditId, kBrowseSourceId, kTargetEditId, kBrowseTargetId, kMirrorCheckId,
                         kUpdateCheckId, kInventoryButtonId}) {
        window_->EnableControl(id, true);
    }
    for (std::size_t i = 0; i < kFormatButtons.size(); ++i) {
        window_->EnableControl(kFormatIds[i], formatAvailable_(kFormatButtons[i]));
    }
    window_->EnableControl(kAllEncodingsCheckId, otherEncodings_);
    window_->EnableControl(kSplitCheckId, !window_->IsChecked(kMonoCheckId));
    window_->EnableControl(kMonoCheckId, !window_->IsChecked(kSplitCheckId));
    const bool wav = window_->IsChecked(kWavRadioId);
    for (const int id : {kPcmRadioId, kALawRadioId, kMuLawRadioId}) window_->EnableControl(id, wav);
    window_->EnableControl(kDetailsButtonId, !lastDetails_.empty());
    UpdateOpenTarget();
}

// Enabled whenever the folder in the target field exists.
void MainDialog::UpdateOpenTarget() {
    const std::string folder = window_->ControlText(kTargetEditId);
    std::error_code error;
    const bool exists = !folder.empty() && std::filesystem::is_directory(platform::Utf8ToPath(folder), error);
    window_->EnableControl(kOpenTargetId, exists && !worker_.joinable());
}

void MainDialog::OnOpenTarget() {
    const std::string folder = window_->ControlText(kTargetEditId);
    if (!platform_.OpenFolder(folder)) window_->SetControlText(kStatusId, "无法打开目标文件夹");
}

bool MainDialog::OnInitDialog() {
    ApplySettingsValues(platform_.LoadSettings(), settings_);
    for (std::size_t i = 0; i < kFormatButtons.size(); ++i) {
        if (formatAvailable_(kFormatButtons[i])) continue;
        window_->EnableControl(kFormatIds[i], false);
        window_->SetToolTip(kFormatIds[i], FormatUnavailableText(kFormatButtons[i]));
        if (settings_.format == kFormatButtons[i]) settings_.format = convert::OutputFormat::Wav;
    }
    // Both options remembered on (by hand in the settings): mono wins.
    if (settings_.monoOutput) settings_.splitChannels = false;
    otherEncodings_ = otherEncodingsAvailable_();
    if (!otherEncodings_) {
        settings_.allEncodings = false;
        window_->SetToolTip(kAllEncodingsCheckId, kOtherEncodingsUnavailable);
    }
    DoDataExchange(false);
    EnableOptions();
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
    case kOpenTargetId: OnOpenTarget(); return true;
    case kInventoryButtonId: OnInventory(); return true;
    case kTargetEditId: UpdateOpenTarget(); return true;
    case kAllEncodingsCheckId: return true;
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
    const std::string start = window_->ControlText(editId);
    if (const auto folder = platform_.PickFolder(*window_, style, title, start)) {
        window_->SetControlText(editId, *folder);
        UpdateOpenTarget();
    }
}

void MainDialog::OnBrowseSource() { BrowseInto(kSourceEditId, "请选择录音所在的源目录"); }

void MainDialog::OnBrowseTarget() { BrowseInto(kTargetEditId, "请选择转换后保存目标"); }

void MainDialog::OnStartStop() {
    if (exiting_) return;
    if (worker_.joinable()) {
        // Running: ask for a stop. Stopping already: nothing more to do.
        stopRequested_ = true;
        return;
    }
    DoDataExchange(true);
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
    runSettings_ = settings_;
    stopRequested_ = false;
    worker_ = std::thread([this, run = settings_] {
        ConversionWorker(*window_, stopRequested_, run, runDetails_);
        window_->PostToUi([this] { OnWorkerFinished(); });
    });
    EnableOptions();
}

// "检查…": the inventory of the source folder with the current options, on
// the worker thread; Stop ends it after the file under way.
void MainDialog::OnInventory() {
    if (exiting_ || worker_.joinable()) return;
    DoDataExchange(true);
    if (settings_.sourceFolder.empty()) {
        window_->SetControlText(kStatusId, "请选择源目录");
        return;
    }
    inventory_.reset();
    inventoryRows_.clear();
    checking_ = true;
    stopRequested_ = false;
    worker_ = std::thread([this, run = settings_] {
        InventoryWorker(*window_, stopRequested_, run, inventoryRows_);
        window_->PostToUi([this] { OnWorkerFinished(); });
    });
    EnableOptions();
}

void MainDialog::OnWorkerFinished() {
    worker_.join(); // the worker has returned; this only reaps the thread
    if (exiting_) {
        window_->EndDialog(kIdCancel);
        return;
    }
    if (checking_) {
        checking_ = false;
        EnableOptions();
        if (inventoryRows_.empty()) return;
        inventory_ = platform_.CreateDialogWindow(InventoryDialogTemplate(), window_.get());
        inventory_->SetRows(kInventoryListId, inventoryRows_);
        inventory_->Show();
        return;
    }
    lastDetails_ = AsListRows(runDetails_);
    runEnd_ = window_->ControlText(kStatusId);
    runTime_ = LocalTime("%Y-%m-%d %H:%M");
    EnableOptions();
    if (lastDetails_.empty()) return;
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
    // In the run's target folder, named with the day of the run.
    const std::string name = DetailsFileName(runTime_.substr(0, runTime_.find(' ')));
    std::error_code error;
    const bool targetExists = std::filesystem::is_directory(runSettings_.targetFolder, error);
    const std::string suggested =
        targetExists ? platform::PathToUtf8(runSettings_.targetFolder / platform::Utf8ToPath(name)) : name;
    const auto file = platform_.PickSaveFile(*details_, suggested);
    if (!file) return;
    const DetailsHeading heading{runTime_, runSettings_.sourceFolder, runSettings_.targetFolder, runEnd_};
    const convert::Status saved = SaveDetails(platform::Utf8ToPath(*file), heading, lastDetails_);
    if (!saved) window_->SetControlText(kStatusId, "无法保存转换详情：" + saved.Error().message);
}

void MainDialog::OnDrop(int id, const std::string& path) {
    if (id != kSourceEditId && id != kTargetEditId) return;
    if (worker_.joinable()) return; // the fields are the run's
    window_->SetControlText(id, platform::PathToUtf8(DroppedFolder(platform::Utf8ToPath(path))));
    UpdateOpenTarget();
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
    if (exiting_) return;
    if (worker_.joinable()) {
        // The fields are locked during a run: the settings kept are the run's.
        // A check loses nothing: it stops without a question.
        if (!checking_ && !platform_.Confirm(*window_, kExitQuestion, kStopAndExit, kGoOn)) return;
        // The run may have ended while the question was open.
        if (!worker_.joinable()) {
            platform_.SaveSettings(ToSettingsValues(settings_));
            window_->EndDialog(kIdCancel);
            return;
        }
    } else {
        DoDataExchange(true);
    }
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
