// The main dialog (template 102): two folders, the output options, and the
// Start/Stop button of a conversion run.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "app/dialog_window.h"
#include "convert/settings.h"

namespace corvane::app {

// The output radio group: "无压缩PCM" (index 0) is PCM, "A-law" (1) A-law,
// "U-law" (2) µ-law; no button checked (-1) converts as PCM.
convert::OutputEncoding EncodingOfRadioIndex(int index);
int RadioIndexOfEncoding(convert::OutputEncoding encoding);

class MainDialog {
public:
    explicit MainDialog(DialogPlatform& platform);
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
    const convert::ConversionSettings& Settings() const { return settings_; }
    // A worker exists: a run is going or finishing its current file.
    bool IsRunning() const { return worker_.joinable(); }

    bool OnInitDialog();
    bool OnSysCommand(unsigned command);
    void OnBrowseSource();
    void OnBrowseTarget();
    void OnStartStop();
    void OnAbout();
    void OnExit();

private:
    void DoDataExchange(bool saveAndValidate);
    bool OnCommand(int id);
    void BrowseInto(int editId, const std::string& title);
    void OnWorkerFinished();
    void WaitForWorker();

    DialogPlatform& platform_;
    int icon_;
    convert::ConversionSettings settings_;
    std::atomic<bool> stopRequested_{true};
    std::unique_ptr<DialogWindow> window_;
    std::thread worker_; // joined on the UI thread once the worker has ended
    bool exiting_ = false; // Exit came during a run: close when it has ended
};

} // namespace corvane::app
