#include "app/win32_dialog_window.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>

#include "app/resources.h"

namespace corvane::app {

namespace {

// Work of another thread for the UI thread: sent (lParam points to the
// std::function, the sender waits) or posted (taken from the window's queue).
constexpr UINT kSentWorkMessage = WM_APP + 1;
constexpr UINT kPostedWorkMessage = WM_APP + 2;

HINSTANCE ProgramInstance() { return GetModuleHandleW(nullptr); }

// A null window gives empty text. The reported length may exceed the real one, so the text is cut
// to what was copied; the extra character is room for the terminator.
std::wstring WindowText(HWND window) {
    if (window == nullptr) return {};
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

// A SysLink's text without its link markup.
std::wstring WithoutLinkMarkup(std::wstring text) {
    // After an erase the search goes on at the same place, where the following text has moved up:
    // "<a>x</a>" becomes "x</a>" and then "x".
    for (const std::wstring_view tag : {std::wstring_view(L"<a>"), std::wstring_view(L"</a>")}) {
        for (std::size_t at = text.find(tag); at != std::wstring::npos; at = text.find(tag, at)) {
            text.erase(at, tag.size());
        }
    }
    return text;
}

// The columns of a list control, from its text: tab-separated headers.
void AddListColumns(HWND list, const std::string& headers) {
    // "A\tB" gives columns 0 and 1. An empty text still gives one column, without a title.
    std::size_t column = 0;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = headers.find('\t', at);
        std::wstring title = WideFromUtf8(headers.substr(at, end == std::string::npos ? std::string::npos : end - at));
        LVCOLUMNW info{};
        info.mask = LVCF_TEXT | LVCF_WIDTH;
        info.pszText = title.data();
        // A starting width only; SetRows fits the columns once there is content.
        info.cx = 100;
        SendMessageW(list, LVM_INSERTCOLUMNW, column++, reinterpret_cast<LPARAM>(&info));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
}

// Text longer than the buffer, 1023 characters and a terminator, is cut.
std::wstring ListText(HWND list, int row, int column) {
    std::wstring text(1024, L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    const auto length = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// When another program holds the clipboard open, nothing is copied and nothing reported.
void CopyToClipboard(HWND owner, const std::wstring& text) {
    if (!OpenClipboard(owner)) return;
    EmptyClipboard();
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    // The clipboard takes only movable memory, which has to be locked while it is written.
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(GlobalLock(memory)));
        GlobalUnlock(memory);
        // Once accepted, the memory belongs to the system; it is freed here only when it was
        // refused.
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    }
    CloseClipboard();
}

} // namespace

void OpenLink(HWND owner, const std::string& address) {
    const std::wstring wide = WideFromUtf8(address);
    // ShellExecuteW reports success by a value above 32; it is not a real handle. On failure the
    // address is shown, so that the user can open it by hand.
    const auto launched = reinterpret_cast<INT_PTR>(
        ShellExecuteW(owner, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (launched > 32) return;
    const std::wstring message = L"无法打开网页浏览器。请在浏览器中打开以下网址：\n" + wide;
    const std::wstring caption = owner != nullptr ? WindowText(owner) : std::wstring();
    MessageBoxW(owner, message.c_str(), caption.c_str(), MB_OK | MB_ICONINFORMATION);
}

// The creating thread becomes the UI thread that SendToUi compares against, so the object must be
// made on the thread that pumps its messages. The window is modeless to the system; RunModal
// supplies the modality.
Win32DialogWindow::Win32DialogWindow(const DialogTemplate& dialog, HWND owner, bool linkClass,
                                     LinkOpener openLink)
    : template_(dialog), linkClass_(linkClass), openLink_(std::move(openLink)), owner_(owner),
      uiThread_(GetCurrentThreadId()) {
    // Has to live until the creation call returns, which reads the template from it.
    const std::vector<WORD> words = BuildDialogTemplateEx(template_, linkClass_);
    CreateDialogIndirectParamW(ProgramInstance(), reinterpret_cast<LPCDLGTEMPLATEW>(words.data()), owner_,
                               DialogProc, reinterpret_cast<LPARAM>(this));
    // hwnd_ is set on WM_INITDIALOG.
}

Win32DialogWindow::~Win32DialogWindow() {
    if (toolTip_ != nullptr) DestroyWindow(toolTip_);
    if (hwnd_ != nullptr) {
        // Cleared first, because DestroyWindow sends messages: DialogProc then finds no object and
        // leaves them to the system, so none reaches an object being destroyed.
        SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
        DestroyWindow(hwnd_);
    }
}

// Some messages arrive before WM_INITDIALOG, when the window has no object yet; they get FALSE,
// which leaves them to the dialog manager.
INT_PTR CALLBACK Win32DialogWindow::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<Win32DialogWindow*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        // Set before OnInitDialog, which sends messages to the window and looks up its controls.
        self->hwnd_ = hwnd;
        self->OnInitDialog();
        return FALSE; // the focus is set when the window is shown
    }
    auto* self = reinterpret_cast<Win32DialogWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    return self != nullptr ? self->HandleMessage(message, wParam, lParam) : FALSE;
}

// Does what the template cannot express: names the button that Enter presses and gives the lists
// their columns.
void Win32DialogWindow::OnInitDialog() {
    for (const ControlTemplate& control : template_.controls) {
        if (control.kind == ControlKind::DefPushButton) {
            SendMessageW(hwnd_, DM_SETDEFID, static_cast<WPARAM>(control.id), 0);
        }
        if (control.kind == ControlKind::List) AddListColumns(Control(control.id), control.text);
    }
}

INT_PTR Win32DialogWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) OnButton(static_cast<int>(LOWORD(wParam)));
        if (HIWORD(wParam) == EN_CHANGE) OnEditChange(static_cast<int>(LOWORD(wParam)));
        return TRUE;
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED) FollowSize();
        return FALSE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == LVN_COLUMNCLICK) {
            SortList(static_cast<int>(header->idFrom), reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
            return TRUE;
        }
        if (header->code == LVN_GETINFOTIPW) {
            auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(lParam);
            const auto tips = rowTips_.find(static_cast<int>(header->idFrom));
            LVITEMW item{};
            item.mask = LVIF_PARAM;
            item.iItem = tip->iItem;
            SendMessageW(header->hwndFrom, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            const auto row = static_cast<std::size_t>(item.lParam);
            if (tips != rowTips_.end() && row < tips->second.size() && tip->cchTextMax > 0) {
                const std::wstring& text = tips->second[row];
                const std::size_t length = std::min(text.size(), static_cast<std::size_t>(tip->cchTextMax - 1));
                std::copy_n(text.c_str(), length, tip->pszText);
                tip->pszText[length] = L'\0';
            }
            return TRUE;
        }
        if (header->code == LVN_KEYDOWN) {
            return OnListKey(static_cast<int>(header->idFrom), reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey)
                       ? TRUE
                       : FALSE;
        }
        const ControlTemplate* control = template_.Find(static_cast<int>(header->idFrom));
        if (control != nullptr && control->kind == ControlKind::Hyperlink &&
            (header->code == NM_CLICK || header->code == NM_RETURN)) {
            OpenHyperlink(static_cast<int>(header->idFrom));
            return TRUE;
        }
        return FALSE;
    }
    case WM_CLOSE: // the close box and the system menu's Close
        Command(kIdCancel);
        return TRUE;
    case WM_SYSCOMMAND:
        if (onSysCommand_ && onSysCommand_(static_cast<unsigned>(wParam))) {
            SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        return FALSE;
    case WM_PAINT:
        return PaintMinimised() ? TRUE : FALSE;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return TRUE;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(bigIcon_.get());
    case kSentWorkMessage:
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return TRUE;
    case kPostedWorkMessage:
        RunPostedWork();
        return TRUE;
    default:
        return FALSE;
    }
}

bool Win32DialogWindow::PaintMinimised() {
    // Minimised: the application icon, centred in the client area.
    if (!IsIconic(hwnd_) || !bigIcon_) return false;
    // BeginPaint also marks the area as painted; without it WM_PAINT would keep coming.
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd_, &paint);
    SendMessageW(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int width = GetSystemMetrics(SM_CXICON);
    const int height = GetSystemMetrics(SM_CYICON);
    // Half of what the icon leaves free, rounded up: a client width of 36 and an icon of 32 give
    // (4 + 1) / 2 = 2.
    DrawIcon(dc, (client.right - client.left - width + 1) / 2, (client.bottom - client.top - height + 1) / 2,
             bigIcon_.get());
    EndPaint(hwnd_, &paint);
    return true;
}

void Win32DialogWindow::OnButton(int id) {
    // Enter (the default button) and Escape (kIdCancel) come as clicks too,
    // with or without a control of that number.
    if (id == kIdOk || id == kIdCancel) {
        Command(id);
        return;
    }
    const ControlTemplate* control = template_.Find(id);
    if (control == nullptr) return;
    if (control->kind == ControlKind::PushButton || control->kind == ControlKind::DefPushButton ||
        control->kind == ControlKind::AutoCheckBox || control->kind == ControlKind::AutoRadioButton) {
        // The automatic buttons have changed their state already.
        Command(id);
    } else if (control->kind == ControlKind::Hyperlink) {
        OpenHyperlink(id); // the push button that stands in for a SysLink
    }
}

void Win32DialogWindow::OnEditChange(int id) {
    const ControlTemplate* control = template_.Find(id);
    if (control != nullptr && control->kind == ControlKind::Edit) Command(id);
}

void Win32DialogWindow::FollowSize() {
    RECT base{0, 0, template_.width, template_.height};
    MapDialogRect(hwnd_, &base);
    RECT client{};
    GetClientRect(hwnd_, &client);
    const LONG grownX = std::max<LONG>(0, client.right - base.right);
    const LONG grownY = std::max<LONG>(0, client.bottom - base.bottom);
    for (const ControlTemplate& control : template_.controls) {
        if ((control.styles & (kGrowWidth | kGrowHeight | kStickRight | kStickBottom)) == 0) continue;
        HWND window = Control(control.id);
        if (window == nullptr) continue;
        RECT rect{control.rect.x, control.rect.y, control.rect.x + control.rect.width,
                  control.rect.y + control.rect.height};
        MapDialogRect(hwnd_, &rect);
        LONG width = rect.right - rect.left;
        LONG height = rect.bottom - rect.top;
        if (control.styles & kGrowWidth) width += grownX;
        if (control.styles & kGrowHeight) height += grownY;
        if (control.styles & kStickRight) rect.left += grownX;
        if (control.styles & kStickBottom) rect.top += grownY;
        MoveWindow(window, rect.left, rect.top, width, height, TRUE);
        if (control.kind == ControlKind::List) FitLastColumn(window);
    }
}

// The last column takes the room the others leave.
void Win32DialogWindow::FitLastColumn(HWND list) {
    const int columns = static_cast<int>(
        SendMessageW(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)), HDM_GETITEMCOUNT, 0, 0));
    if (columns > 0) SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(columns - 1), LVSCW_AUTOSIZE_USEHEADER);
}

namespace {
struct SortOrder {
    HWND list;
    int column;
    bool descending;
};

int CALLBACK CompareRows(LPARAM first, LPARAM second, LPARAM order) {
    const auto& sort = *reinterpret_cast<const SortOrder*>(order);
    const std::wstring a = ListText(sort.list, static_cast<int>(first), sort.column);
    const std::wstring b = ListText(sort.list, static_cast<int>(second), sort.column);
    const int compared = CompareStringW(LOCALE_USER_DEFAULT, 0, a.c_str(), -1, b.c_str(), -1) - CSTR_EQUAL;
    return sort.descending ? -compared : compared;
}
} // namespace

// A click on a header sorts by its column; a second click turns the order.
void Win32DialogWindow::SortList(int id, int column) {
    auto& [sortedColumn, descending] = listSort_[id];
    descending = sortedColumn == column ? !descending : false;
    sortedColumn = column;
    SortOrder order{Control(id), column, descending};
    SendMessageW(order.list, LVM_SORTITEMSEX, reinterpret_cast<WPARAM>(&order), reinterpret_cast<LPARAM>(CompareRows));
}

// Handles Ctrl+A, select all, and Ctrl+C, copy the selected rows. The virtual key codes of letters
// equal their capitals, so Shift makes no difference.
bool Win32DialogWindow::OnListKey(int id, WORD key) {
    if ((GetKeyState(VK_CONTROL) & 0x8000) == 0) return false;
    HWND list = Control(id);
    if (key == 'A') {
        // Index -1 in the message below applies the state to all rows at once.
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        return true;
    }
    if (key != 'C') return false;
    const int columns = static_cast<int>(
        SendMessageW(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)), HDM_GETITEMCOUNT, 0, 0));
    ListRows rows;
    // Each search starts after the given row, so -1 lets row 0 be found; -1 also comes back when
    // no selected row is left. With nothing selected the loop ends at once and the copy still
    // takes place.
    for (int row = -1;;) {
        row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED));
        if (row < 0) break;
        std::vector<std::string> texts;
        for (int column = 0; column < columns; ++column) texts.push_back(Utf8FromWide(ListText(list, row, column)));
        rows.push_back(std::move(texts));
    }
    CopyToClipboard(hwnd_, WideFromUtf8(RowsAsText(rows)));
    return true;
}

// Takes the first file of the drop only and passes it on with the number of the control it fell
// on.
void Win32DialogWindow::OnDropFiles(HDROP drop) {
    POINT at{};
    DragQueryPoint(drop, &at);
    // Without a buffer the call returns the length without the terminator, hence the extra
    // character below.
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    std::wstring path(length + 1, L'\0');
    DragQueryFileW(drop, 0, path.data(), length + 1);
    path.resize(length);
    // Frees the drop's memory, so it must follow the last query.
    DragFinish(drop);
    // Gives the dialog itself where no control lies, and null outside it; both are ignored below.
    // Disabled controls are still found, as only invisible ones are skipped.
    HWND child = ChildWindowFromPointEx(hwnd_, at, CWP_SKIPINVISIBLE);
    if (onDrop_ && child != nullptr && child != hwnd_ && !path.empty()) onDrop_(GetDlgCtrlID(child), Utf8FromWide(path));
}

// The handler goes first, and by returning true it keeps the dialog open. OK and Cancel otherwise
// end it with their number as the result; other unhandled commands do nothing.
void Win32DialogWindow::Command(int id) {
    if (onCommand_ && onCommand_(id)) return;
    if (id == kIdOk || id == kIdCancel) EndDialog(id);
}

void Win32DialogWindow::OpenHyperlink(int id) {
    for (const HyperlinkInit& init : template_.hyperlinks) {
        if (init.controlId == id && openLink_) openLink_(hwnd_, init.addressPrefix + init.address);
    }
}

void Win32DialogWindow::RunPostedWork() {
    for (;;) {
        std::function<void()> work;
        {
            // The lock covers only taking the item out. The work runs without it, so it may call
            // PostToUi itself without a deadlock. One message can empty the queue; those that come
            // after it find nothing and return.
            const std::lock_guard lock(postedMutex_);
            if (posted_.empty()) return;
            work = std::move(posted_.front());
            posted_.pop_front();
        }
        work();
    }
}

void Win32DialogWindow::SetCommandHandler(std::function<bool(int)> handler) { onCommand_ = std::move(handler); }

void Win32DialogWindow::SetSysCommandHandler(std::function<bool(unsigned)> handler) {
    onSysCommand_ = std::move(handler);
}

bool Win32DialogWindow::AppendSystemMenuItem(unsigned command, const std::string& text) {
    // FALSE asks for a copy of the system menu that belongs to this window and may be changed. A
    // window without one gives null.
    HMENU menu = GetSystemMenu(hwnd_, FALSE);
    if (menu == nullptr) return false;
    const std::wstring wide = WideFromUtf8(text);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, command, wide.c_str());
    return true;
}

void Win32DialogWindow::SetIcon(int iconId) {
    // Without the icon resource (a build without resources) the window keeps
    // the system's icon.
    const auto load = [iconId](int widthMetric, int heightMetric) {
        return IconHandle(static_cast<HICON>(LoadImageW(ProgramInstance(), MAKEINTRESOURCEW(iconId), IMAGE_ICON,
                                                        GetSystemMetrics(widthMetric),
                                                        GetSystemMetrics(heightMetric), LR_DEFAULTCOLOR)));
    };
    // The large icon serves the task switcher and the minimised window, the small one the caption.
    // WM_SETICON does not take ownership, so the members have to keep the handles while the window
    // uses them.
    bigIcon_ = load(SM_CXICON, SM_CYICON);
    smallIcon_ = load(SM_CXSMICON, SM_CYSMICON);
    if (bigIcon_) SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.get()));
    if (smallIcon_) SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
}

void Win32DialogWindow::FocusFirstTabStop() {
    for (const ControlTemplate& control : template_.controls) {
        if ((control.styles & kTabStop) == 0) continue;
        if (HWND first = Control(control.id)) {
            // Sent in place of SetFocus so that the dialog manager also updates the default button
            // and selects an edit control's text. TRUE says that wParam is a window handle.
            SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
            return;
        }
    }
}

// Disables the owner, shows the window and pumps messages until EndDialog sets ended_; the result
// is the number given to EndDialog. Both flags are reset first, so a window can be run again.
int Win32DialogWindow::RunModal() {
    modal_ = true;
    ended_ = false;
    if (owner_ != nullptr) {
        CenterOverOwner();
        EnableWindow(owner_, FALSE);
    }
    ShowWindow(hwnd_, SW_SHOW);
    FocusFirstTabStop();
    int quitCode = 0;
    while (!ended_) {
        if (!PumpMessage(quitCode)) {
            // The program is asked to quit: end here, and let the loops
            // further out see the request too.
            EndDialog(kIdCancel);
            // The request was taken out of the queue when it was read, so it is put back for the
            // outer loop. EndDialog has already set ended_, so this loop does not read it again.
            PostQuitMessage(quitCode);
        }
    }
    modal_ = false;
    return result_;
}

// Placed again for each run, since the owner may have moved since creation. An owner at 100 with
// width 800 and a dialog of 300 give 100 + 500 / 2 = 350.
void Win32DialogWindow::CenterOverOwner() {
    RECT owner{};
    RECT self{};
    GetWindowRect(owner_, &owner);
    GetWindowRect(hwnd_, &self);
    const int width = self.right - self.left;
    const int height = self.bottom - self.top;
    const int x = owner.left + (owner.right - owner.left - width) / 2;
    const int y = owner.top + (owner.bottom - owner.top - height) / 2;
    SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns at once and leaves the owner enabled; messages are then handled by whichever loop is
// running.
void Win32DialogWindow::Show() {
    ended_ = false;
    ShowWindow(hwnd_, SW_SHOW);
    FocusFirstTabStop();
}

// The window is only hidden, so its controls can still be read after RunModal returns, and it can
// be shown again.
void Win32DialogWindow::EndDialog(int result) {
    result_ = result;
    ended_ = true;
    // The owner is enabled before this window hides, so that the activation
    // goes back to it and not to another program.
    if (modal_ && owner_ != nullptr) {
        EnableWindow(owner_, TRUE);
        if (GetActiveWindow() == hwnd_) SetActiveWindow(owner_);
    }
    ShowWindow(hwnd_, SW_HIDE);
    PostMessageW(hwnd_, WM_NULL, 0, 0); // wakes the modal loop
}

bool Win32DialogWindow::IsOpen() const { return IsWindowVisible(hwnd_) != FALSE; }

// May return null, also for a number the dialog does not have; WindowText and FocusFirstTabStop
// test for it.
HWND Win32DialogWindow::Control(int id) const {
    if (id == kIdStatic) return nullptr;
    return GetDlgItem(hwnd_, id);
}

void Win32DialogWindow::SetControlText(int id, const std::string& text) {
    // Capturing by reference works because SendToUi returns only after the work has run. This
    // makes the method usable from a worker thread.
    SendToUi([&] {
        const ControlTemplate* control = template_.Find(id);
        std::wstring wide = WideFromUtf8(text);
        if (control != nullptr && control->kind == ControlKind::Hyperlink && linkClass_) {
            wide = L"<a>" + wide + L"</a>";
        }
        SetWindowTextW(Control(id), wide.c_str());
    });
}

// Undoes the markup that SetControlText adds, so text that was set reads back the same.
std::string Win32DialogWindow::ControlText(int id) const {
    const ControlTemplate* control = template_.Find(id);
    std::wstring text = WindowText(Control(id));
    if (control != nullptr && control->kind == ControlKind::Hyperlink && linkClass_) {
        text = WithoutLinkMarkup(std::move(text));
    }
    return Utf8FromWide(text);
}

bool Win32DialogWindow::IsChecked(int id) const { return IsDlgButtonChecked(hwnd_, id) == BST_CHECKED; }

void Win32DialogWindow::SetChecked(int id, bool checked) {
    CheckDlgButton(hwnd_, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

// The position within the group, counted from 0, not a control number; -1 when none is checked.
int Win32DialogWindow::RadioIndex(int firstId) const {
    const std::vector<int> ids = template_.RadioGroup(firstId);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (IsChecked(ids[i])) return static_cast<int>(i);
    }
    return -1;
}

void Win32DialogWindow::SetRadioIndex(int firstId, int index) {
    const std::vector<int> ids = template_.RadioGroup(firstId);
    // CheckDlgButton changes a single button, so the others are cleared here. An index of -1
    // clears the whole group.
    for (std::size_t i = 0; i < ids.size(); ++i) SetChecked(ids[i], static_cast<int>(i) == index);
}

void Win32DialogWindow::EnableControl(int id, bool enabled) {
    const HWND control = Control(id);
    // A control that loses its enabled state keeps the keyboard focus, and
    // keys typed then reach no one (Escape, Enter): the focus moves on to the
    // next control that takes it first, as the dialog manager moves it.
    if (!enabled && control != nullptr && GetFocus() == control) {
        SendMessageW(hwnd_, WM_NEXTDLGCTL, 0, FALSE);
    }
    EnableWindow(control, enabled ? TRUE : FALSE);
}

bool Win32DialogWindow::IsControlEnabled(int id) const { return IsWindowEnabled(Control(id)) != FALSE; }

void Win32DialogWindow::SetToolTip(int id, const std::string& text) {
    // One tooltip window, made at the first call, serves all the controls of the dialog.
    if (toolTip_ == nullptr) {
        toolTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, ProgramInstance(),
                                   nullptr);
    }
    // By the control's place in the dialog: a disabled control gets no mouse
    // messages of its own, its dialog does.
    RECT rect{};
    GetWindowRect(Control(id), &rect);
    // From screen to dialog coordinates; the rectangle is converted as two points. It is not
    // followed later, so a control that moves needs its tip set again.
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&rect), 2);
    std::wstring wide = WideFromUtf8(text);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // Lets the tooltip watch the dialog's mouse messages itself, so that none have to be relayed.
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = static_cast<UINT_PTR>(id);
    tool.rect = rect;
    tool.lpszText = wide.data();
    // Removing an earlier tool with the same number first keeps a second call from adding a
    // duplicate; if there is none, this does nothing.
    SendMessageW(toolTip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Win32DialogWindow::SetProgress(int id, std::size_t done, std::size_t total, ProgressState state) {
    SendToUi([&] {
        // The bar counts in int: large runs in proportion.
        constexpr std::size_t kMost = 1'000'000;
        // 2,500,000 gives a scale of 3: the range ends at 833,333, and 1,250,000 done stands at
        // 416,666. The scaled total stays within a million.
        const std::size_t scale = total > kMost ? total / kMost + 1 : 1;
        HWND bar = Control(id);
        // A total of 0 still gets a range of 1, so the bar is empty and the range valid.
        SendMessageW(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(total == 0 ? 1 : total / scale));
        SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(std::min(done, total) / scale), 0);
        SendMessageW(bar, PBM_SETSTATE, state == ProgressState::Paused ? PBST_PAUSED : PBST_NORMAL, 0);
        // The taskbar button shows the same, once there is one.
        if (!taskbar_) {
            // Created once and kept. If creation or HrInit fails, the next call tries again, and
            // meanwhile only the bar in the dialog moves.
            ITaskbarList3* raw = nullptr;
            if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                           reinterpret_cast<void**>(&raw)))) {
                taskbar_.reset(raw);
                if (FAILED(taskbar_->HrInit())) taskbar_.reset();
            }
        }
        if (!taskbar_) return;
        taskbar_->SetProgressState(hwnd_, state == ProgressState::Paused ? TBPF_PAUSED : TBPF_NORMAL);
        // The taskbar counts in 64 bits, so the numbers go in unscaled.
        taskbar_->SetProgressValue(hwnd_, std::min(done, total), total == 0 ? 1 : total);
    });
}

void Win32DialogWindow::SetRows(int id, const ListRows& rows) {
    HWND list = Control(id);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    const auto headers = static_cast<std::size_t>(
        SendMessageW(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)), HDM_GETITEMCOUNT, 0, 0));
    std::vector<std::wstring>& tips = rowTips_[id];
    tips.clear();
    listSort_.erase(id);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_INFOTIP, LVS_EX_INFOTIP);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // A cell past the columns is the row's tooltip; the row keeps its
        // number (its item data) through sorting.
        tips.push_back(rows[row].size() > headers ? WideFromUtf8(rows[row][headers]) : std::wstring());
        for (std::size_t column = 0; column < std::min(headers, rows[row].size()); ++column) {
            std::wstring text = WideFromUtf8(rows[row][column]);
            LVITEMW item{};
            item.mask = column == 0 ? LVIF_TEXT | LVIF_PARAM : LVIF_TEXT;
            item.lParam = static_cast<LPARAM>(row);
            item.iItem = static_cast<int>(row);
            item.iSubItem = static_cast<int>(column);
            item.pszText = text.data();
            SendMessageW(list, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        }
    }
    const int columns = static_cast<int>(
        SendMessageW(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)), HDM_GETITEMCOUNT, 0, 0));
    RECT area{};
    GetClientRect(list, &area);
    for (int column = 0; column + 1 < columns; ++column) {
        SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), LVSCW_AUTOSIZE_USEHEADER);
        // Long paths take no more than a third of the list from the others.
        const auto width = SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0);
        if (width > area.right / 3) SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), area.right / 3);
    }
    FitLastColumn(list);
}

void Win32DialogWindow::SetDropHandler(std::function<void(int, const std::string&)> handler) {
    onDrop_ = std::move(handler);
    // An empty handler also turns dropping off, so the pointer shows that files are not taken.
    DragAcceptFiles(hwnd_, onDrop_ ? TRUE : FALSE);
}

// As the sender blocks, it must not hold a lock that the UI thread may wait for, or both stand
// still.
void Win32DialogWindow::SendToUi(const std::function<void()>& work) {
    if (GetCurrentThreadId() == uiThread_) {
        work();
        return;
    }
    // Waits until the UI thread has run it; the UI thread takes sent
    // messages whenever it waits for messages, in nested loops too.
    SendMessageW(hwnd_, kSentWorkMessage, 0, reinterpret_cast<LPARAM>(&work));
}

void Win32DialogWindow::PostToUi(std::function<void()> work) {
    {
        const std::lock_guard lock(postedMutex_);
        // Queued before the message is posted; the other way round the UI thread could find the
        // queue empty and leave the work lying.
        posted_.push_back(std::move(work));
    }
    PostMessageW(hwnd_, kPostedWorkMessage, 0, 0);
}

// The condition is tested only between messages, and PumpMessage sleeps until one arrives. Whoever
// makes it true has to wake this thread, for example with PostToUi.
void Win32DialogWindow::WaitUntil(const std::function<bool()>& done) {
    // A request to quit does not end the wait (the worker must be waited
    // for); it is passed on once the wait is over.
    bool quit = false;
    int quitCode = 0;
    while (!done()) {
        if (!PumpMessage(quitCode)) quit = true;
    }
    if (quit) PostQuitMessage(quitCode);
}

bool Win32DialogWindow::PumpMessage(int& quitCode) {
    MSG message;
    // Zero is the request to quit and a negative value an error; both are reported as false.
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
        quitCode = static_cast<int>(message.wParam);
        return false;
    }
    // The dialog the message is for: this one, or a modeless one it owns.
    HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    // Messages for no window, or for one already gone, are offered to this dialog.
    if (root == nullptr) root = hwnd_;
    // Handles Tab, the arrow keys, Enter and Escape. When it returns true it has already
    // dispatched the message, so dispatching it again would deliver it twice.
    if (!IsDialogMessageW(root, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

} // namespace corvane::app
