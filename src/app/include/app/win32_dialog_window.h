// The Win32 backend of the dialog layer: real dialog windows of the Windows
// dialog manager, built in memory from the dialog templates.
#pragma once

#ifndef _WIN32
#error "the Win32 backend builds on Windows only"
#endif

#include <windows.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/dialog_window.h"

namespace corvane::app {

// Texts cross into the window system as UTF-16 and come back as UTF-8.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The window class of a control, its style and its extended style.
struct Win32ControlClass {
    std::uint16_t atom = 0;    // predefined class (0x0080 button, 0x0081 edit, 0x0082 static), else 0
    const wchar_t* name = nullptr; // class by name when `atom` is 0
    DWORD style = 0;
    DWORD exStyle = 0;
};
// `linkClass` false: the SysLink class is missing (common controls before
// version 6), a hyperlink becomes a flat push button that opens the address.
Win32ControlClass ControlClassOf(const ControlTemplate& control, bool linkClass);
// The dialog's own style and extended style.
DWORD DialogStyleOf(const DialogTemplate& dialog);
DWORD DialogExStyleOf(const DialogTemplate& dialog);
// The text a control is created with: the template's, in link markup for a
// SysLink hyperlink.
std::wstring ControlTextOf(const ControlTemplate& control, bool linkClass);

// The dialog as a DLGTEMPLATEEX with its items, as a resource compiler lays
// it out: in 16-bit words, every item aligned to 32 bits.
std::vector<WORD> BuildDialogTemplateEx(const DialogTemplate& dialog, bool linkClass);

// Opens an address with the shell's open action (the web browser); where
// that fails, shows the address in a message box over `owner`.
void OpenLink(HWND owner, const std::string& address);
using LinkOpener = std::function<void(HWND owner, const std::string& address)>;

class Win32DialogWindow final : public DialogWindow {
public:
    // Creates the window, hidden, on the calling thread, which becomes its UI
    // thread. `owner` (may be null) must outlive the window.
    Win32DialogWindow(const DialogTemplate& dialog, HWND owner, bool linkClass, LinkOpener openLink);
    ~Win32DialogWindow() override;
    Win32DialogWindow(const Win32DialogWindow&) = delete;
    Win32DialogWindow& operator=(const Win32DialogWindow&) = delete;

    const DialogTemplate& Template() const override { return template_; }
    NativeWindowHandle Handle() const override { return hwnd_; }

    void SetCommandHandler(std::function<bool(int id)> handler) override;
    void SetSysCommandHandler(std::function<bool(unsigned command)> handler) override;
    bool AppendSystemMenuItem(unsigned command, const std::string& text) override;
    void SetIcon(int iconId) override;

    int RunModal() override;
    void Show() override;
    void EndDialog(int result) override;
    bool IsOpen() const override;
    int Result() const override { return result_; }

    void SetControlText(int id, const std::string& text) override;
    std::string ControlText(int id) const override;
    bool IsChecked(int id) const override;
    void SetChecked(int id, bool checked) override;
    int RadioIndex(int firstId) const override;
    void SetRadioIndex(int firstId, int index) override;
    // Progress bars also on the taskbar button (ITaskbarList3), list views
    // in report style, tooltips by the control's place.
    void SetProgress(int id, std::size_t done, std::size_t total, ProgressState state) override;
    void SetRows(int id, const ListRows& rows) override;
    void SetToolTip(int id, const std::string& text) override;
    void EnableControl(int id, bool enabled) override;
    bool IsControlEnabled(int id) const override;
    void SetDropHandler(std::function<void(int id, const std::string& path)> handler) override;

    void SendToUi(const std::function<void()>& work) override;
    void PostToUi(std::function<void()> work) override;
    void WaitUntil(const std::function<bool()>& done) override;

    HWND Hwnd() const { return hwnd_; }
    HWND Control(int id) const;

private:
    struct IconDeleter {
        void operator()(HICON icon) const { DestroyIcon(icon); }
    };
    using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;
    struct ComReleaser {
        void operator()(IUnknown* object) const { object->Release(); }
    };

    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    bool PaintMinimised();
    void OnButton(int id);
    void OnEditChange(int id);
    void FollowSize();
    static void FitLastColumn(HWND list);
    void SortList(int id, int column);
    bool OnListKey(int id, WORD key);
    void OnDropFiles(HDROP drop);
    void Command(int id);
    void OpenHyperlink(int id);
    void RunPostedWork();
    void FocusFirstTabStop();
    // Takes one message through the dialog manager; false when the program
    // is asked to quit (WM_QUIT, whose code goes to `quitCode`).
    bool PumpMessage(int& quitCode);
    void CenterOverOwner();

    DialogTemplate template_;
    bool linkClass_;
    LinkOpener openLink_;
    HWND owner_;
    HWND hwnd_ = nullptr;
    DWORD uiThread_;
    std::function<bool(int)> onCommand_;
    std::function<bool(unsigned)> onSysCommand_;
    std::function<void(int, const std::string&)> onDrop_;
    HWND toolTip_ = nullptr; // created with the first tooltip; a child of the dialog's
    std::unique_ptr<ITaskbarList3, ComReleaser> taskbar_;
    IconHandle bigIcon_;
    IconHandle smallIcon_;
    bool modal_ = false;
    bool ended_ = false;
    int result_ = 0;
    std::map<int, std::vector<std::wstring>> rowTips_;  // by list, by row as given
    std::map<int, std::pair<int, bool>> listSort_;      // by list: its column and whether descending
    std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;
};

class Win32DialogPlatform final : public DialogPlatform {
public:
    // Initialises the common controls (SysLink included where there is one)
    // and COM for the pickers on the calling thread.
    Win32DialogPlatform();
    ~Win32DialogPlatform() override;
    Win32DialogPlatform(const Win32DialogPlatform&) = delete;
    Win32DialogPlatform& operator=(const Win32DialogPlatform&) = delete;

    std::unique_ptr<DialogWindow> CreateDialogWindow(const DialogTemplate& dialog, DialogWindow* owner) override;
    std::optional<std::string> PickFolder(DialogWindow& owner, FolderPickerStyle style, const std::string& title,
                                          const std::string& start) override;
    std::optional<ReportedOsVersion> OsVersion() const override;
    std::optional<std::string> PickSaveFile(DialogWindow& owner, const std::string& suggested) override;
    bool OpenFolder(const std::string& folder) override; // the shell's open action (Explorer)
    // Under HKEY_CURRENT_USER\Software\Corvane2Wav, one string value each.
    std::map<std::string, std::string> LoadSettings() override;
    void SaveSettings(const std::map<std::string, std::string>& values) override;

    // What a click on a hyperlink does (OpenLink unless replaced).
    void SetLinkOpener(LinkOpener openLink) { openLink_ = std::move(openLink); }
    bool HasLinkClass() const { return linkClass_; }
    // The key below HKEY_CURRENT_USER that keeps the settings.
    void SetSettingsKey(std::wstring key) { settingsKey_ = std::move(key); }

private:
    bool linkClass_ = false;
    bool comInitialised_ = false;
    LinkOpener openLink_ = OpenLink;
    std::wstring settingsKey_ = L"Software\\Corvane2Wav";
};

} // namespace corvane::app
