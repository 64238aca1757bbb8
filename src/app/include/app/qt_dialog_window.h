// The Qt backend of the dialog layer.
#pragma once

#include <map>
#include <memory>

#include "app/dialog_window.h"

class QApplication;
class QButtonGroup;
class QDialog;
class QFont;
class QLocale;
class QString;
class QTranslator;
class QUrl;
class QWidget;

namespace corvane::app {

class QtDialogWindow final : public DialogWindow {
public:
    // `owner` (may be null) must outlive the window.
    QtDialogWindow(const DialogTemplate& dialog, QWidget* owner);
    ~QtDialogWindow() override;
    QtDialogWindow(const QtDialogWindow&) = delete;
    QtDialogWindow& operator=(const QtDialogWindow&) = delete;

    const DialogTemplate& Template() const override { return template_; }
    NativeWindowHandle Handle() const override;

    void SetCommandHandler(std::function<bool(int id)> handler) override;
    void SetSysCommandHandler(std::function<bool(unsigned command)> handler) override;
    bool AppendSystemMenuItem(unsigned command, const std::string& text) override;
    void SetIcon(int iconId) override;

    int RunModal() override;
    void Show() override;
    void EndDialog(int result) override;
    bool IsOpen() const override;
    int Result() const override;

    void SetControlText(int id, const std::string& text) override;
    std::string ControlText(int id) const override;
    bool IsChecked(int id) const override;
    void SetChecked(int id, bool checked) override;
    int RadioIndex(int firstId) const override;
    void SetRadioIndex(int firstId, int index) override;
    void EnableControl(int id, bool enabled) override;
    bool IsControlEnabled(int id) const override;
    void SetToolTip(int id, const std::string& text) override;
    void SetProgress(int id, std::size_t done, std::size_t total, ProgressState state) override;
    void SetRows(int id, const ListRows& rows) override;
    void SetDropHandler(std::function<void(int id, const std::string& path)> handler) override;

    void SendToUi(const std::function<void()>& work) override;
    void PostToUi(std::function<void()> work) override;
    void WaitUntil(const std::function<bool()>& done) override;

    // For the backend and for tests.
    QDialog* Widget() const;
    QWidget* Control(int id) const;
    BaseUnits Units() const { return units_; }

    // Routes a command as a click would (see SetCommandHandler).
    void Command(int id);
    bool SysCommand(unsigned command);
    // Moves the controls that follow the window's size (kGrowWidth, ...).
    void FollowSize();

private:
    class Dialog;
    class KeyFilter;

    void BuildControls();
    void FocusFirstTabStop();
    QButtonGroup* GroupOf(int firstId) const;
    void UpdateRadioTabStops(QButtonGroup* group);
    bool Drop(int id, const QUrl& url);

    DialogTemplate template_;
    std::unique_ptr<Dialog> dialog_;
    BaseUnits units_;
    std::map<int, QWidget*> controls_;         // owned by the dialog widget
    std::map<int, QButtonGroup*> radioGroups_; // by first id; owned by the dialog widget
    std::function<bool(int)> onCommand_;
    std::function<bool(unsigned)> onSysCommand_;
    std::function<void(int, const std::string&)> onDrop_;
    std::unique_ptr<KeyFilter> keyFilter_;
};

// The font a template asks for when the system has it, the system's dialog
// font otherwise.
QFont DialogFont(const DialogTemplate& dialog);
// Base units of a font: the average width of "A".."Z" and "a".."z", and the
// font's height.
BaseUnits BaseUnitsOf(const QFont& font);

// Qt's own translation of its texts (pickers, message boxes) for `locale`,
// from Qt's translations folder; null when it is not installed.
std::unique_ptr<QTranslator> LoadQtTranslation(const QLocale& locale);

// Opens `address` in the web browser; where none can be launched, shows the
// address in a message box over `owner` so that the user can copy it.
void OpenLink(QWidget* owner, const QString& address);

// The remembered settings in QSettings: the user's configuration folder
// (XDG_CONFIG_HOME or ~/.config on Linux), "Corvane2Wav/Corvane2Wav.conf".
std::map<std::string, std::string> LoadQtSettings();
void SaveQtSettings(const std::map<std::string, std::string>& values);

class QtDialogPlatform final : public DialogPlatform {
public:
    // Uses the running QApplication. Both constructors install Qt's Chinese
    // translation, so that the pickers speak the dialogs' language.
    QtDialogPlatform();
    // Starts a QApplication when none runs yet; `argc` must outlive it.
    QtDialogPlatform(int& argc, char** argv);
    ~QtDialogPlatform() override;

    std::unique_ptr<DialogWindow> CreateDialogWindow(const DialogTemplate& dialog, DialogWindow* owner) override;
    std::optional<std::string> PickFolder(DialogWindow& owner, FolderPickerStyle style, const std::string& title,
                                          const std::string& start) override;
    std::optional<ReportedOsVersion> OsVersion() const override;
    std::optional<std::string> PickSaveFile(DialogWindow& owner, const std::string& suggested) override;
    bool OpenFolder(const std::string& folder) override; // QDesktopServices (xdg-open on Linux)
    std::map<std::string, std::string> LoadSettings() override;
    void SaveSettings(const std::map<std::string, std::string>& values) override;

private:
    void InstallTranslation();

    std::unique_ptr<QApplication> application_;
    std::unique_ptr<QTranslator> translator_; // removed before the application goes
};

} // namespace corvane::app
