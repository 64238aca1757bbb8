// What the dialog tests of every backend share: a window that logs the texts
// set on it, a platform with a scripted folder picker and OS version.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/dialog_window.h"

namespace corvane::app::test {

using TextEvent = std::pair<int, std::string>;
using TextHook = std::function<void(int id, const std::string& text)>;

// Wraps a backend's window; every text set on it is logged on the UI thread,
// where `onText` runs too, before the text is shown (a worker waits
// meanwhile). `afterText` runs on the calling thread once the text is shown.
template <typename Backend>
class RecordingWindow final : public DialogWindow {
public:
    RecordingWindow(std::unique_ptr<Backend> inner, std::vector<TextEvent>& log, const TextHook& onText,
                    const TextHook& afterText)
        : inner_(std::move(inner)), log_(log), onText_(onText), afterText_(afterText) {}

    Backend& Inner() { return *inner_; }

    const DialogTemplate& Template() const override { return inner_->Template(); }
    NativeWindowHandle Handle() const override { return inner_->Handle(); }
    void SetCommandHandler(std::function<bool(int)> h) override { inner_->SetCommandHandler(std::move(h)); }
    void SetSysCommandHandler(std::function<bool(unsigned)> h) override {
        inner_->SetSysCommandHandler(std::move(h));
    }
    bool AppendSystemMenuItem(unsigned c, const std::string& t) override { return inner_->AppendSystemMenuItem(c, t); }
    void SetIcon(int id) override { inner_->SetIcon(id); }
    int RunModal() override { return inner_->RunModal(); }
    void Show() override { inner_->Show(); }
    void EndDialog(int result) override { inner_->EndDialog(result); }
    bool IsOpen() const override { return inner_->IsOpen(); }
    int Result() const override { return inner_->Result(); }
    void SetControlText(int id, const std::string& text) override {
        inner_->SendToUi([&] {
            log_.emplace_back(id, text);
            if (onText_) onText_(id, text);
            inner_->SetControlText(id, text);
        });
        if (afterText_) afterText_(id, text);
    }
    std::string ControlText(int id) const override { return inner_->ControlText(id); }
    bool IsChecked(int id) const override { return inner_->IsChecked(id); }
    void SetChecked(int id, bool c) override { inner_->SetChecked(id, c); }
    int RadioIndex(int firstId) const override { return inner_->RadioIndex(firstId); }
    void SetRadioIndex(int firstId, int index) override { inner_->SetRadioIndex(firstId, index); }
    void EnableControl(int id, bool enabled) override { inner_->EnableControl(id, enabled); }
    bool IsControlEnabled(int id) const override { return inner_->IsControlEnabled(id); }
    void SetToolTip(int id, const std::string& text) override { inner_->SetToolTip(id, text); }
    void SetProgress(int id, std::size_t done, std::size_t total, ProgressState state) override {
        inner_->SendToUi([&] {
            progress.push_back({done, total, state});
            inner_->SetProgress(id, done, total, state);
        });
    }
    void SetRows(int id, const ListRows& rows) override { inner_->SetRows(id, rows); }
    void SetDropHandler(std::function<void(int, const std::string&)> h) override {
        inner_->SetDropHandler(std::move(h));
    }
    void SendToUi(const std::function<void()>& work) override { inner_->SendToUi(work); }
    void PostToUi(std::function<void()> work) override { inner_->PostToUi(std::move(work)); }
    void WaitUntil(const std::function<bool()>& done) override { inner_->WaitUntil(done); }

    struct ProgressEvent {
        std::size_t done;
        std::size_t total;
        ProgressState state;
        friend bool operator==(const ProgressEvent&, const ProgressEvent&) = default;
    };
    std::vector<ProgressEvent> progress; // every position set, in order

private:
    std::unique_ptr<Backend> inner_;
    std::vector<TextEvent>& log_;
    const TextHook& onText_;
    const TextHook& afterText_;
};

struct PickRequest {
    FolderPickerStyle style;
    std::string title;
    std::string start; // the folder it opens at
};

struct Question {
    std::string question;
    std::string yes;
    std::string no;
    friend bool operator==(const Question&, const Question&) = default;
};

// The rest of a test platform: a scripted folder picker, a chosen OS version,
// and the log of the texts set on the main dialog.
class RecordingPlatform : public DialogPlatform {
public:
    std::optional<std::string> PickFolder(DialogWindow&, FolderPickerStyle style, const std::string& title,
                                          const std::string& start) override {
        picks.push_back({style, title, start});
        return pickAnswer;
    }
    bool OpenFolder(const std::string& folder) override {
        openedFolders.push_back(folder);
        return true;
    }
    // Answers at once, as `answer` says; `onQuestion` runs first.
    bool Confirm(DialogWindow&, const std::string& question, const std::string& yes, const std::string& no) override {
        questions.push_back({question, yes, no});
        if (onQuestion) onQuestion();
        return answer;
    }
    std::optional<ReportedOsVersion> OsVersion() const override { return osVersion; }
    std::optional<std::string> PickSaveFile(DialogWindow&, const std::string& suggestedName) override {
        suggestedSaveNames.push_back(suggestedName);
        return saveAnswer;
    }
    std::map<std::string, std::string> LoadSettings() override { return remembered; }
    void SaveSettings(const std::map<std::string, std::string>& values) override { remembered = values; }

    // The texts set on the main dialog, in order, and those of some controls.
    std::vector<TextEvent> TextsOf(std::initializer_list<int> ids) const {
        std::vector<TextEvent> picked;
        for (const TextEvent& event : texts) {
            for (const int id : ids) {
                if (event.first == id) picked.push_back(event);
            }
        }
        return picked;
    }

    std::vector<TextEvent> texts;
    TextHook onText;
    TextHook afterText;
    std::vector<PickRequest> picks;
    std::optional<std::string> pickAnswer;
    std::optional<ReportedOsVersion> osVersion;
    std::vector<std::string> suggestedSaveNames;
    std::vector<std::string> openedFolders;
    std::vector<Question> questions;
    bool answer = true;
    std::function<void()> onQuestion;
    std::optional<std::string> saveAnswer;
    std::map<std::string, std::string> remembered; // the settings kept between starts
};

// The output a `blocks`-block mono G.729A recording converts to.
inline std::uintmax_t ExpectedOutputSize(int blocks, int bytesPerSample) {
    constexpr int kSamplesPerBlock = 10 * 80;
    return 44 + static_cast<std::uintmax_t>(blocks) * kSamplesPerBlock * static_cast<std::uintmax_t>(bytesPerSample);
}

} // namespace corvane::app::test
