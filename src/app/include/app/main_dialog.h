// The main dialog (template 102): two folders, the output options, and the
// Start/Stop button of a conversion run.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/details.h"

#include "app/dialog_window.h"
#include "app/dialog_settings.h"

namespace corvane::app {

// The output radio group: "无压缩PCM" (index 0) is PCM, "A-law" (1) A-law,
// "U-law" (2) µ-law; no button checked (-1) converts as PCM.
convert::OutputEncoding EncodingOfRadioIndex(int index);
int RadioIndexOfEncoding(convert::OutputEncoding encoding);

// The folder that a drop onto a folder field fills in: a dropped folder
// itself, the folder of a dropped file.
std::filesystem::path DroppedFolder(const std::filesystem::path& dropped);

// Why a build cannot write a format, as its disabled button's tooltip says.
std::string FormatUnavailableText(convert::OutputFormat format);

// Exit during a run asks first, with these answers.
extern const char* const kExitQuestion; // "转换尚未完成，确定要停止并退出吗？"
extern const char* const kStopAndExit;  // "停止并退出(&S)"
extern const char* const kGoOn;         // "继续转换(&C)"
// The tooltip of the other encodings' check box in a build without libsndfile.
extern const char* const kOtherEncodingsUnavailable;

class MainDialog {
public:
    // `formatAvailable` tells which output formats the build can write.
    // `otherEncodingsAvailable` whether it reads the other WAV encodings.
    explicit MainDialog(DialogPlatform& platform,
                        std::function<bool(convert::OutputFormat)> formatAvailable = convert::OutputFormatAvailable,
                        std::function<bool()> otherEncodingsAvailable = convert::OtherEncodingsAvailable);
    // Waits for a running worker (asking it to stop) before the window goes.
    ~MainDialog();
    MainDialog(const MainDialog&) = delete;
    MainDialog& operator=(const MainDialog&) = delete;

    // Creates and initialises the window, runs it modally; its result.
    int DoModal();
    // Creates and initialises the window without showing it.
    void Create();
    DialogWindow& Window() { return *window_; }

    // The dialog's settings, as the last exchange from the controls left them.
    const DialogSettings& Settings() const { return settings_; }
    // A worker exists: a run is going or finishing its current file.
    bool IsRunning() const { return worker_.joinable(); }

    bool OnInitDialog();
    bool OnSysCommand(unsigned command);
    void OnBrowseSource();
    void OnBrowseTarget();
    void OnStartStop();
    void OnAbout();
    void OnExit();
    // The details window of the last run ("转换详情"); null when it is closed.
    DialogWindow* Details() { return details_ ? details_.get() : nullptr; }
    // The inventory window of the last check ("录音检查"); null before one.
    DialogWindow* Inventory() { return inventory_ ? inventory_.get() : nullptr; }
    void OpenDetails();

private:
    void DoDataExchange(bool saveAndValidate);
    void EnableOptions();
    void UpdateOpenTarget();
    void OnOpenTarget();
    void OnInventory();
    void SaveDetailsAs();
    void OnDrop(int id, const std::string& path);
    bool OnCommand(int id);
    void BrowseInto(int editId, const std::string& title);
    void OnWorkerFinished();
    void WaitForWorker();

    DialogPlatform& platform_;
    std::function<bool(convert::OutputFormat)> formatAvailable_;
    std::function<bool()> otherEncodingsAvailable_;
    bool otherEncodings_ = false;
    int icon_;
    DialogSettings settings_;
    std::atomic<bool> stopRequested_{true};
    std::unique_ptr<DialogWindow> window_;
    std::thread worker_; // joined on the UI thread once the worker has ended
    bool exiting_ = false; // Exit came during a run: close when it has ended
    std::vector<DetailRow> runDetails_; // written by the worker while it runs
    ListRows lastDetails_;              // the last run's, until the next one starts
    DialogSettings runSettings_;        // the last run's settings, its end status and its time
    std::string runEnd_;
    std::string runTime_;
    std::unique_ptr<DialogWindow> details_;
    bool checking_ = false;   // the worker takes the inventory, not a run
    ListRows inventoryRows_;  // written by the worker while it checks
    std::unique_ptr<DialogWindow> inventory_;
};

} // namespace corvane::app
