// The dialog layer: dialog windows built from templates, controls addressed by
// their numbers, and the few window-system services the dialogs need. The
// dialogs are written against these interfaces only; a backend (Qt today)
// implements them.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog_template.h"

namespace corvane::app {

// The backend's own handle of a window (a QWidget* in the Qt backend).
using NativeWindowHandle = void*;

// How a progress bar reads: running, or held after a stop.
enum class ProgressState { Normal, Paused };

// Rows of a list control, each a text per column (UTF-8).
using ListRows = std::vector<std::vector<std::string>>;

// A dialog window built from a template. Every member except SetControlText,
// SetProgress, SendToUi and PostToUi is called on the user-interface thread.
class DialogWindow {
public:
    virtual ~DialogWindow() = default;

    virtual const DialogTemplate& Template() const = 0;
    virtual NativeWindowHandle Handle() const = 0;

    // A click on a button (check boxes and radio buttons included, once their
    // state has changed), a change of an edit's text, Enter (the default
    // button's id) and Escape or the close box (kIdCancel) come here. When the handler is missing or
    // returns false, kIdOk and kIdCancel end the dialog with their own id.
    virtual void SetCommandHandler(std::function<bool(int id)> handler) = 0;
    // Commands of the window's system menu; false lets the window system
    // handle the command itself.
    virtual void SetSysCommandHandler(std::function<bool(unsigned command)> handler) = 0;
    // Appends a separator and an item to the window's system menu. False when
    // the window has no system menu of its own (only the Win32 window system
    // gives it one).
    virtual bool AppendSystemMenuItem(unsigned command, const std::string& text) = 0;
    virtual void SetIcon(int iconId) = 0; // big and small icon

    // Shows the window modally and returns the result it ended with.
    virtual int RunModal() = 0;
    // Shows the window without a modal loop of its own.
    virtual void Show() = 0;
    virtual void EndDialog(int result) = 0;
    virtual bool IsOpen() const = 0;
    virtual int Result() const = 0;

    // Text of any control (an edit's content, a button's caption). From a
    // thread other than the UI thread, SetControlText waits until the UI
    // thread has applied it.
    virtual void SetControlText(int id, const std::string& text) = 0;
    virtual std::string ControlText(int id) const = 0;
    virtual bool IsChecked(int id) const = 0;
    virtual void SetChecked(int id, bool checked) = 0;
    // Index of the checked button of the radio group that `firstId` begins,
    // -1 when none is checked; setting -1 clears the group.
    virtual int RadioIndex(int firstId) const = 0;
    virtual void SetRadioIndex(int firstId, int index) = 0;
    virtual void EnableControl(int id, bool enabled) = 0;
    virtual bool IsControlEnabled(int id) const = 0;
    virtual void SetToolTip(int id, const std::string& text) = 0;

    // A progress bar at `done` of `total` (empty when `total` is 0); the
    // window's taskbar button shows the same where the system has one. From
    // another thread it waits as SetControlText does.
    virtual void SetProgress(int id, std::size_t done, std::size_t total, ProgressState state) = 0;
    // The rows of a list control. Ctrl+A in it selects every row, Ctrl+C
    // copies the selected rows as tab-separated text (RowsAsText).
    virtual void SetRows(int id, const ListRows& rows) = 0;
    // A folder or file dropped from the file manager onto a control with a
    // tab stop: the control and the dropped path (UTF-8).
    virtual void SetDropHandler(std::function<void(int id, const std::string& path)> handler) = 0;

    // Runs `work` on the UI thread and waits for it (at once when called on
    // the UI thread).
    virtual void SendToUi(const std::function<void()>& work) = 0;
    // Queues `work` for the UI thread and returns at once.
    virtual void PostToUi(std::function<void()> work) = 0;
    // Handles window events until `done` returns true; `done` is tested after
    // every batch of events, so whoever makes it true must also post an event
    // (PostToUi) to wake the loop. Not for use inside queued work: there the
    // window system may hold back further queued calls until it returns.
    virtual void WaitUntil(const std::function<bool()>& done) = 0;
};

enum class FolderPickerStyle { Modern, Legacy };

// The operating system's version as it reports it to the program.
struct ReportedOsVersion {
    unsigned platformId = 0; // 2 for the NT family
    unsigned major = 0;
    unsigned minor = 0;
};

// Creates dialog windows and offers the window system's other services.
class DialogPlatform {
public:
    virtual ~DialogPlatform() = default;

    virtual std::unique_ptr<DialogWindow> CreateDialogWindow(const DialogTemplate& dialog,
                                                             DialogWindow* owner) = 0;
    // Shows a folder picker owned by `owner`, open at `start` when that is a
    // folder; the chosen folder, or nothing when the user cancels. `title`
    // serves the legacy picker only.
    virtual std::optional<std::string> PickFolder(DialogWindow& owner, FolderPickerStyle style,
                                                  const std::string& title, const std::string& start) = 0;
    // The system's own version report, where the system gives one.
    virtual std::optional<ReportedOsVersion> OsVersion() const = 0;
    // Asks where to save a text file, proposing `suggested` (a name, or a
    // path in the folder to open at); nothing when the user cancels.
    virtual std::optional<std::string> PickSaveFile(DialogWindow& owner, const std::string& suggested) = 0;
    // Opens a folder in the file manager (the shell's open action); false
    // when nothing could be started.
    virtual bool OpenFolder(const std::string& folder) = 0;
    // Asks a question over `owner` with two answers; true for `yes`. The
    // dialog layer's own box (ConfirmationTemplate), run modally.
    virtual bool Confirm(DialogWindow& owner, const std::string& question, const std::string& yes,
                         const std::string& no);

    // The user's remembered settings, by name (UTF-8 values); empty at the
    // first start.
    virtual std::map<std::string, std::string> LoadSettings() = 0;
    virtual void SaveSettings(const std::map<std::string, std::string>& values) = 0;
};

// Rows as tab-separated text, one line per row ending in "\r\n"; a tab or
// line break inside a text becomes a space.
std::string RowsAsText(const ListRows& rows);

} // namespace corvane::app
