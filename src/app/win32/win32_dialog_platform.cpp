// The Win32 side of what the dialogs ask of the system: the dialog windows
// themselves, the common controls and COM, the folder pickers (the Vista one
// and the older browse-for-folder dialog), the save picker, the remembered
// settings under HKEY_CURRENT_USER and the reported system version.
#include "app/win32_dialog_window.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace corvane::app {

namespace {

// std::unique_ptr calls its deleter only for a non-null pointer, so no test is needed here.
template <typename T>
struct ComRelease {
    void operator()(T* object) const { object->Release(); }
};
template <typename T>
using ComPtr = std::unique_ptr<T, ComRelease<T>>;

// For memory that the shell allocates and the caller has to give back.
struct CoTaskFree {
    void operator()(void* memory) const { CoTaskMemFree(memory); }
};

std::optional<std::string> PickFolderModern(HWND owner, const std::string& start) {
    IFileOpenDialog* raw = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(&raw)))) {
        return std::nullopt;
    }
    const ComPtr<IFileOpenDialog> picker(raw);
    FILEOPENDIALOGOPTIONS options = 0;
    picker->GetOptions(&options);
    picker->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
    // Open at the field's folder when it is one.
    const std::wstring startFolder = WideFromUtf8(start);
    IShellItem* rawStart = nullptr;
    if (!startFolder.empty() && (GetFileAttributesW(startFolder.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        GetFileAttributesW(startFolder.c_str()) != INVALID_FILE_ATTRIBUTES &&
        SUCCEEDED(SHCreateItemFromParsingName(startFolder.c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&rawStart)))) {
        const ComPtr<IShellItem> startItem(rawStart);
        picker->SetFolder(startItem.get());
    }
    if (FAILED(picker->Show(owner))) return std::nullopt; // cancelled
    IShellItem* rawItem = nullptr;
    if (FAILED(picker->GetResult(&rawItem))) return std::nullopt;
    const ComPtr<IShellItem> item(rawItem);
    PWSTR rawPath = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &rawPath))) return std::nullopt;
    const std::unique_ptr<wchar_t, CoTaskFree> path(rawPath);
    return Utf8FromWide(path.get());
}

// Selects the starting folder once the browse dialog is there.
int CALLBACK SelectStart(HWND window, UINT message, LPARAM, LPARAM start) {
    if (message == BFFM_INITIALIZED && start != 0) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, start);
    return 0;
}

std::optional<std::string> PickFolderLegacy(HWND owner, const std::string& title, const std::string& start) {
    const std::wstring wideTitle = WideFromUtf8(title);
    const std::wstring startFolder = WideFromUtf8(start);
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.pidlRoot = nullptr; // the desktop
    info.lpszTitle = wideTitle.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    if (!startFolder.empty()) {
        info.lpfn = SelectStart;
        info.lParam = reinterpret_cast<LPARAM>(startFolder.c_str());
    }
    const std::unique_ptr<ITEMIDLIST, CoTaskFree> picked(SHBrowseForFolderW(&info));
    if (!picked) return std::nullopt;
    wchar_t path[MAX_PATH] = {};
    if (!SHGetPathFromIDListW(picked.get(), path)) return std::nullopt;
    return Utf8FromWide(path);
}

} // namespace

// The order matters: the common controls are registered first, and only then can the lookup tell
// whether the SysLink class exists. The answer goes to each window made later.
Win32DialogPlatform::Win32DialogPlatform() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW linkClass{};
    linkClass.cbSize = sizeof linkClass;
    linkClass_ = GetClassInfoExW(GetModuleHandleW(nullptr), WC_LINK, &linkClass) != FALSE;
    // The shell's dialogs need a single-threaded apartment. Success includes the case that COM was
    // already initialised here, which also needs its own CoUninitialize; after a failure there
    // must be none, hence the flag.
    comInitialised_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

Win32DialogPlatform::~Win32DialogPlatform() {
    if (comInitialised_) CoUninitialize();
}

// With no owner given the window is created unowned.
std::unique_ptr<DialogWindow> Win32DialogPlatform::CreateDialogWindow(const DialogTemplate& dialog,
                                                                      DialogWindow* owner) {
    HWND ownerWindow = owner != nullptr ? static_cast<HWND>(owner->Handle()) : nullptr;
    return std::make_unique<Win32DialogWindow>(dialog, ownerWindow, linkClass_, openLink_);
}

std::optional<std::string> Win32DialogPlatform::PickFolder(DialogWindow& owner, FolderPickerStyle style,
                                                           const std::string& title, const std::string& start) {
    HWND ownerWindow = static_cast<HWND>(owner.Handle());
    if (style == FolderPickerStyle::Modern) return PickFolderModern(ownerWindow, start);
    return PickFolderLegacy(ownerWindow, title, start);
}

bool Win32DialogPlatform::OpenFolder(const std::string& folder) {
    const std::wstring wide = WideFromUtf8(folder);
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) >
           32;
}

std::optional<std::string> Win32DialogPlatform::PickSaveFile(DialogWindow& owner, const std::string& suggested) {
    std::wstring file = WideFromUtf8(suggested);
    file.resize(32768, L'\0');
    static constexpr wchar_t kFilter[] = L"文本文件 (*.txt)\0*.txt\0";
    OPENFILENAMEW info{};
    info.lStructSize = sizeof info;
    info.hwndOwner = static_cast<HWND>(owner.Handle());
    info.lpstrFilter = kFilter;
    info.lpstrFile = file.data();
    info.nMaxFile = static_cast<DWORD>(file.size());
    info.lpstrTitle = L"保存转换详情";
    info.lpstrDefExt = L"txt";
    info.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_EXPLORER;
    if (!GetSaveFileNameW(&info)) return std::nullopt;
    file.resize(file.find(L'\0'));
    return Utf8FromWide(file);
}

// A key that is missing or cannot be opened gives an empty map, as on a first run.
std::map<std::string, std::string> Win32DialogPlatform::LoadSettings() {
    std::map<std::string, std::string> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, settingsKey_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256] = {};
        // Both lengths are set anew for each value, as the call overwrites them with the sizes it
        // found.
        DWORD nameLength = 256;
        std::wstring data(32768, L'\0');
        DWORD dataBytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        DWORD type = 0;
        const LSTATUS status = RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                             reinterpret_cast<BYTE*>(data.data()), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS || type != REG_SZ) continue;
        // The size is in bytes and usually includes the terminator, so trailing zeros are
        // stripped: "1" stored in 4 bytes gives two characters, then one.
        data.resize(dataBytes / sizeof(wchar_t));
        while (!data.empty() && data.back() == L'\0') data.pop_back();
        values[Utf8FromWide(name)] = Utf8FromWide(data);
    }
    RegCloseKey(key);
    return values;
}

// Writes the given values only; others already under the key stay. When the key cannot be opened
// or created, nothing is saved and the caller is not told.
void Win32DialogPlatform::SaveSettings(const std::map<std::string, std::string>& values) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, settingsKey_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return;
    }
    for (const auto& [name, value] : values) {
        const std::wstring wideName = WideFromUtf8(name);
        const std::wstring wideValue = WideFromUtf8(value);
        // The registry wants the size in bytes with the terminator: "ab" takes 6.
        RegSetValueExW(key, wideName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wideValue.c_str()),
                       static_cast<DWORD>((wideValue.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
}

std::optional<ReportedOsVersion> Win32DialogPlatform::OsVersion() const {
    OSVERSIONINFOEXW info{};
    // The size tells the system that this is the longer structure, which is what makes the cast
    // below valid.
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The version the system reports to this program, as its manifest makes
    // it: the folder picker rule asks for exactly that.
    const BOOL ok = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
#pragma GCC diagnostic pop
    if (!ok) return std::nullopt;
    return ReportedOsVersion{info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
}

} // namespace corvane::app
