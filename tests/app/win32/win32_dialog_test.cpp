// The dialogs on the Win32 backend: the in-memory templates, the windows the
// dialog manager builds from them, the scenarios every backend shares
// (main_dialog_scenarios.h) through the Win32 driver, which drives the main
// dialog through window messages as the keyboard and the mouse would, and
// what is the Win32 backend's own.
#include <gtest/gtest.h>

#include "app/win32_dialog_window.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "app/data_exchange.h"
#include "app/main_dialog.h"
#include "app/resources.h"
#include "app/status_texts.h"
#include "fixtures.h"
#include "dialog_scenarios.h"
#include "main_dialog_scenarios.h"
#include "recording_platform.h"

using namespace corvane::app;
using namespace corvane::app::test;
namespace fs = std::filesystem;
using namespace corvane::testing::fixtures;

namespace {

// ---------------------------------------------------------------------------
// A reader of DLGTEMPLATEEX of its own, to see what the dialog manager sees.

struct DecodedItem {
    DWORD exStyle = 0;
    DWORD style = 0;
    DluRect rect;
    int id = 0;
    std::wstring className; // "#128" for a predefined class by atom
    std::wstring text;      // "#128" for a resource by number
};

struct DecodedDialog {
    DWORD exStyle = 0;
    DWORD style = 0;
    int width = 0;
    int height = 0;
    std::wstring caption;
    int fontPoints = 0;
    int charset = 0;
    std::wstring fontName;
    std::vector<DecodedItem> items;
};

class Reader {
public:
    explicit Reader(const std::vector<WORD>& words) : words_(words) {}
    WORD Word() { return words_.at(at_++); }
    DWORD Dword() {
        const DWORD low = Word();
        return low | (static_cast<DWORD>(Word()) << 16);
    }
    short Short() { return static_cast<short>(Word()); }
    std::wstring SzOrOrd() {
        if (words_.at(at_) == 0xFFFF) {
            ++at_;
            return L"#" + std::to_wstring(Word());
        }
        std::wstring text;
        for (WORD c = Word(); c != 0; c = Word()) text.push_back(static_cast<wchar_t>(c));
        return text;
    }
    void Align() { at_ += at_ % 2; }
    bool AtEnd() const { return at_ == words_.size(); }

private:
    const std::vector<WORD>& words_;
    std::size_t at_ = 0;
};

DecodedDialog Decode(const std::vector<WORD>& words) {
    Reader in(words);
    DecodedDialog d;
    EXPECT_EQ(in.Word(), 1);      // version
    EXPECT_EQ(in.Word(), 0xFFFF); // the extended form
    in.Dword();                   // help id
    d.exStyle = in.Dword();
    d.style = in.Dword();
    const int count = in.Word();
    in.Short();
    in.Short();
    d.width = in.Short();
    d.height = in.Short();
    EXPECT_EQ(in.SzOrOrd(), L""); // menu
    EXPECT_EQ(in.SzOrOrd(), L""); // class
    d.caption = in.SzOrOrd();
    if (d.style & DS_SETFONT) {
        d.fontPoints = in.Word();
        in.Word(); // weight
        d.charset = in.Word() >> 8;
        d.fontName = in.SzOrOrd();
    }
    for (int i = 0; i < count; ++i) {
        in.Align();
        DecodedItem item;
        in.Dword();
        item.exStyle = in.Dword();
        item.style = in.Dword();
        item.rect.x = in.Short();
        item.rect.y = in.Short();
        item.rect.width = in.Short();
        item.rect.height = in.Short();
        item.id = static_cast<int>(in.Dword());
        item.className = in.SzOrOrd();
        item.text = in.SzOrOrd();
        EXPECT_EQ(in.Word(), 0); // no creation data
        d.items.push_back(item);
    }
    EXPECT_TRUE(in.AtEnd());
    return d;
}

// What each kind of control must be for the dialog manager: its class and
// the type bits of its style.
struct KindExpectation {
    ControlKind kind;
    std::wstring className;
    DWORD typeBits;
};
const KindExpectation kKinds[] = {
    {ControlKind::Edit, L"#129", ES_LEFT},
    {ControlKind::PushButton, L"#128", BS_PUSHBUTTON},
    {ControlKind::DefPushButton, L"#128", BS_DEFPUSHBUTTON},
    {ControlKind::AutoCheckBox, L"#128", BS_AUTOCHECKBOX},
    {ControlKind::AutoRadioButton, L"#128", BS_AUTORADIOBUTTON},
    {ControlKind::Text, L"#130", SS_LEFT},
    {ControlKind::Icon, L"#130", SS_ICON},
    {ControlKind::Hyperlink, WC_LINK, 0},
    {ControlKind::Progress, PROGRESS_CLASSW, 0},
    {ControlKind::List, WC_LISTVIEWW, LVS_REPORT | LVS_SHOWSELALWAYS},
};

// The template's style bits and what each must become.
// (An edit's and a static's style bits share values: those apply to their
// own kind only.)
struct StyleExpectation {
    std::uint32_t bit;
    DWORD style;
    DWORD exStyle;
    std::optional<ControlKind> onlyOf;
};
const StyleExpectation kStyles[] = {
    {kTabStop, WS_TABSTOP, 0, {}},
    {kGroup, WS_GROUP, 0, {}},
    {kBorder, WS_BORDER, 0, {}},
    {kStaticEdge, 0, WS_EX_STATICEDGE, {}},
    {kAutoHScroll, ES_AUTOHSCROLL, 0, ControlKind::Edit},
    {kNoPrefix, SS_NOPREFIX, 0, ControlKind::Text},
};

class TemplateTest : public testing::TestWithParam<int> {};

// One source of truth: the DLGTEMPLATEEX holds the template's caption, font,
// frame, and every control with its id, text, class, styles and geometry, in
// template (tab) order.
TEST_P(TemplateTest, DlgTemplateExDecodesBackToTheTemplate) {
    const DialogTemplate& tpl = TemplateById(GetParam());
    const DecodedDialog d = Decode(BuildDialogTemplateEx(tpl, true));
    EXPECT_EQ(d.caption, WideFromUtf8(tpl.caption));
    EXPECT_EQ(d.width, tpl.width);
    EXPECT_EQ(d.height, tpl.height);
    EXPECT_EQ(d.fontName, L"MS Shell Dlg");
    EXPECT_EQ(d.fontPoints, 9);
    EXPECT_EQ(d.charset, DEFAULT_CHARSET);
    EXPECT_EQ(d.style & (WS_POPUP | WS_CAPTION | WS_SYSMENU), DWORD{WS_POPUP | WS_CAPTION | WS_SYSMENU});
    EXPECT_EQ((d.style & WS_THICKFRAME) != 0, (tpl.styles & kThickFrame) != 0);
    EXPECT_EQ((d.style & DS_MODALFRAME) != 0, (tpl.styles & kModalFrame) != 0);
    EXPECT_EQ((d.exStyle & WS_EX_APPWINDOW) != 0, (tpl.styles & kAppWindow) != 0);
    EXPECT_EQ(d.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VISIBLE), 0u);

    ASSERT_EQ(d.items.size(), tpl.controls.size());
    for (std::size_t i = 0; i < d.items.size(); ++i) {
        const ControlTemplate& control = tpl.controls[i];
        const DecodedItem& item = d.items[i];
        SCOPED_TRACE(control.text + " (" + std::to_string(control.id) + ")");
        EXPECT_EQ(item.id, control.id);
        EXPECT_EQ(item.rect, control.rect);
        const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                       [&](const KindExpectation& k) { return k.kind == control.kind; });
        ASSERT_NE(kind, std::end(kKinds));
        EXPECT_EQ(item.className, kind->className);
        EXPECT_EQ(item.style & 0x1F, kind->typeBits);
        EXPECT_EQ(item.style & (WS_CHILD | WS_VISIBLE), DWORD{WS_CHILD | WS_VISIBLE});
        for (const StyleExpectation& s : kStyles) {
            if (s.onlyOf && *s.onlyOf != control.kind) continue;
            const bool set = (control.styles & s.bit) != 0;
            if (s.style != 0) {
                EXPECT_EQ((item.style & s.style) != 0, set) << "style " << s.style;
            }
            if (s.exStyle != 0) {
                EXPECT_EQ((item.exStyle & s.exStyle) != 0, set) << "ex style " << s.exStyle;
            }
        }
        if (control.kind == ControlKind::Icon) {
            EXPECT_EQ(item.text, L"#" + WideFromUtf8(control.text)); // the icon resource by number
        } else if (control.kind == ControlKind::Hyperlink) {
            EXPECT_EQ(item.text, L"<a>" + WideFromUtf8(control.text) + L"</a>");
        } else {
            EXPECT_EQ(item.text, WideFromUtf8(control.text));
        }
    }
}

// Without the SysLink class the link is a push button with the plain text.
TEST_P(TemplateTest, HyperlinkWithoutLinkClassIsAButton) {
    const DialogTemplate& tpl = TemplateById(GetParam());
    const DecodedDialog d = Decode(BuildDialogTemplateEx(tpl, false));
    for (std::size_t i = 0; i < d.items.size(); ++i) {
        if (tpl.controls[i].kind != ControlKind::Hyperlink) continue;
        EXPECT_EQ(d.items[i].className, L"#128");
        EXPECT_EQ(d.items[i].style & 0x1F, DWORD{BS_PUSHBUTTON});
        EXPECT_EQ(d.items[i].text, WideFromUtf8(tpl.controls[i].text));
    }
}

// The windows the dialog manager builds: every control where MapDialogRect
// puts the template's rectangle, with its id, class and text, the client
// area of the template's size, the caption, and the template's font.
TEST_P(TemplateTest, WindowMatchesTheTemplate) {
    const DialogTemplate& tpl = TemplateById(GetParam());
    Win32DialogPlatform platform;
    Win32DialogWindow window(tpl, nullptr, platform.HasLinkClass(), nullptr);
    HWND dialog = window.Hwnd();
    ASSERT_NE(dialog, nullptr);

    // As the dialog manager maps a control: its origin and its size, each
    // on its own.
    const auto pixels = [dialog](const DluRect& r) {
        RECT rect{r.x, r.y, r.width, r.height};
        MapDialogRect(dialog, &rect);
        return PixelRect{rect.left, rect.top, rect.right, rect.bottom};
    };
    RECT client{};
    GetClientRect(dialog, &client);
    const PixelRect expectedClient = pixels({0, 0, tpl.width, tpl.height});
    EXPECT_EQ(client.right, expectedClient.width);
    EXPECT_EQ(client.bottom, expectedClient.height);

    wchar_t caption[128] = {};
    GetWindowTextW(dialog, caption, 128);
    EXPECT_EQ(Utf8FromWide(caption), tpl.caption);
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font, &font);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(font.lfHeight, -MulDiv(tpl.fontPoints, GetDeviceCaps(screen, LOGPIXELSY), 72));
    ReleaseDC(nullptr, screen);

    HWND child = GetWindow(dialog, GW_CHILD);
    for (const ControlTemplate& control : tpl.controls) {
        SCOPED_TRACE(control.text + " (" + std::to_string(control.id) + ")");
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(GetDlgCtrlID(child), control.id);
        RECT rect{};
        GetWindowRect(child, &rect);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ((PixelRect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}),
                  pixels(control.rect));
        if (control.id != kIdStatic) {
            EXPECT_EQ(window.ControlText(control.id), control.text);
        } else if (control.kind != ControlKind::Icon) {
            wchar_t text[128] = {};
            GetWindowTextW(child, text, 128);
            EXPECT_EQ(Utf8FromWide(text), control.text);
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_EQ(child, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, TemplateTest, testing::ValuesIn(kDialogIds),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

// ---------------------------------------------------------------------------
// The main dialog and the About box on real windows.

using Win32RecordingWindow = RecordingWindow<Win32DialogWindow>;

class Win32TestPlatform final : public RecordingPlatform {
public:
    Win32TestPlatform() {
        openLink = [this](HWND owner, const std::string& address) { opened.emplace_back(owner, address); };
    }

    std::unique_ptr<DialogWindow> CreateDialogWindow(const DialogTemplate& dialog, DialogWindow* owner) override {
        HWND ownerWindow = owner != nullptr ? static_cast<HWND>(owner->Handle()) : nullptr;
        auto window = std::make_unique<Win32DialogWindow>(dialog, ownerWindow, system.HasLinkClass(), openLink);
        if (dialog.id == kMainDialogTemplateId) {
            auto recording = std::make_unique<Win32RecordingWindow>(std::move(window), texts, onText, afterText);
            main = recording.get();
            return recording;
        }
        // Runs inside the box's modal loop, once it is shown.
        if (whileAboutOpen && owner != nullptr) {
            Win32DialogWindow* about = window.get();
            owner->PostToUi([this, about] { whileAboutOpen(*about); });
        }
        return window;
    }

    Win32DialogPlatform system;
    Win32RecordingWindow* main = nullptr;
    LinkOpener openLink;
    std::vector<std::pair<HWND, std::string>> opened;
    std::function<void(Win32DialogWindow&)> whileAboutOpen;
};

// A key pressed on the focused control, through the dialog manager.
void PressKey(HWND dialog, UINT key) {
    MSG message{GetFocus(), WM_KEYDOWN, key, 0, 0, {}};
    if (message.hwnd == nullptr) message.hwnd = dialog;
    if (!IsDialogMessageW(dialog, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The Win32 driver of the scenarios: the main dialog on real windows of the
// dialog manager, and the messages a user's mouse and keys would send.
struct Win32Driver : DriverBase<Win32TestPlatform> {
    using DriverBase::DriverBase;

    Win32DialogWindow& Win32() { return platform.main->Inner(); }
    HWND Hwnd() { return Win32().Hwnd(); }
    HWND Control(int id) { return Win32().Control(id); }

    // A user cannot click a disabled button (BM_CLICK itself would).
    void Click(int id) {
        if (IsWindowEnabled(Control(id))) SendMessageW(Control(id), BM_CLICK, 0, 0);
    }
    void Type(int editId, const std::string& text) { SetWindowTextW(Control(editId), WideFromUtf8(text).c_str()); }
    void Key(UINT key) { PressKey(Hwnd(), key); }
    void PressEnter(int id) {
        SendMessageW(Hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(id)), TRUE);
        Key(VK_RETURN);
    }
    void PressEscape() { Key(VK_ESCAPE); }
    void CloseBox() { SendMessageW(Hwnd(), WM_CLOSE, 0, 0); }
    int FocusedControl() { return GetDlgCtrlID(GetFocus()); }
    void Drop(int id, const fs::path& path) {
        const std::wstring text = path.wstring();
        const std::size_t bytes = sizeof(DROPFILES) + (text.size() + 2) * sizeof(wchar_t);
        HGLOBAL memory = GlobalAlloc(GHND, bytes);
        auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        RECT rect{};
        GetWindowRect(Control(id), &rect);
        MapWindowPoints(nullptr, Hwnd(), reinterpret_cast<POINT*>(&rect), 2);
        drop->pt = {rect.left + 4, rect.top + 4};
        std::copy(text.begin(), text.end(),
                  reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES)));
        GlobalUnlock(memory);
        SendMessageW(Hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    }
    bool ShownEnabled(int id) { return IsWindowEnabled(Control(id)) != FALSE; }
    // The text of the tooltip the dialog's tooltip window holds for a control.
    std::string ToolTip(int id) {
        HWND tips = nullptr;
        for (HWND w = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr); w != nullptr;
             w = FindWindowExW(nullptr, w, TOOLTIPS_CLASSW, nullptr)) {
            if (GetWindow(w, GW_OWNER) == Hwnd()) tips = w;
        }
        if (tips == nullptr) return "(no tooltip window)";
        wchar_t text[256] = {};
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = Hwnd();
        tool.uId = static_cast<UINT_PTR>(id);
        tool.lpszText = text;
        SendMessageW(tips, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
        return Utf8FromWide(text);
    }
    DetailsView DetailsShown() {
        auto* details = static_cast<Win32DialogWindow*>(dialog.Details());
        wchar_t title[64] = {};
        GetWindowTextW(details->Hwnd(), title, 64);
        DetailsView view{Utf8FromWide(title), {}};
        HWND list = details->Control(kDetailsListId);
        const auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            std::array<std::string, 3> cells;
            for (int column = 0; column < 3; ++column) {
                wchar_t text[512] = {};
                LVITEMW item{};
                item.iSubItem = column;
                item.pszText = text;
                item.cchTextMax = 512;
                SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
                cells[static_cast<std::size_t>(column)] = Utf8FromWide(text);
            }
            view.rows.push_back(cells);
        }
        return view;
    }
    // A message sent from the worker's thread is delivered before those
    // posted earlier.
    static constexpr bool kPostedRunsBeforeSent = false;
};
static_assert(MainDialogDriver<Win32Driver>);

// A scenario on a fresh driver, its checks reported to GoogleTest.
template <typename... Case>
void Drive(void (*scenario)(Win32Driver&, Checks&, const Case&...), const Case&... c) {
    Win32Driver f;
    Checks checks;
    scenario(f, checks, c...);
    EXPECT_TRUE(checks.Passed()) << checks.Report();
}

// The name of a case of a scenario's table.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// ---------------------------------------------------------------------------
// The scenarios every backend shares.

TEST(MainDialogScenario, StartsAsInitialised) { Drive(StartsAsInitialised<Win32Driver>); }

class ExchangeScenario : public testing::TestWithParam<ExchangeCase> {};
TEST_P(ExchangeScenario, FromControls) { Drive(ExchangeFromControls<Win32Driver>, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Options, ExchangeScenario, testing::ValuesIn(kExchangeCases), CaseName<ExchangeCase>);

class RunScenario : public testing::TestWithParam<RunCase> {};
TEST_P(RunScenario, EnterConvertsTheTree) { Drive(EnterConvertsTheTree<Win32Driver>, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Options, RunScenario, testing::ValuesIn(kRunCases), CaseName<RunCase>);

TEST(MainDialogScenario, StopFinishesTheCurrentFile) { Drive(StopFinishesTheCurrentFile<Win32Driver>); }

class ExitScenario : public testing::TestWithParam<ExitCase> {};
TEST_P(ExitScenario, EndsTheDialog) { Drive(ExitEndsTheDialog<Win32Driver>, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Ways, ExitScenario, testing::ValuesIn(kExitCases), CaseName<ExitCase>);

class EmptyFoldersScenario : public testing::TestWithParam<EmptyFoldersCase> {};
TEST_P(EmptyFoldersScenario, Refused) { Drive(EmptyFoldersRefused<Win32Driver>, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Fields, EmptyFoldersScenario, testing::ValuesIn(kEmptyFoldersCases),
                         CaseName<EmptyFoldersCase>);

class PickerScenario : public testing::TestWithParam<PickerCase> {};
TEST_P(PickerScenario, FillsTheEdit) { Drive(FolderPickers<Win32Driver>, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Versions, PickerScenario, testing::ValuesIn(kPickerCases), CaseName<PickerCase>);

TEST(MainDialogScenario, OptionsExcludeEachOther) { Drive(OptionsExcludeEachOther<Win32Driver>); }
TEST(MainDialogScenario, LockedDuringRun) { Drive(LockedDuringRun<Win32Driver>); }
TEST(MainDialogScenario, ExitDeclinedGoesOn) { Drive(ExitDeclinedGoesOn<Win32Driver>); }
TEST(MainDialogScenario, OpenTargetFolder) { Drive(OpenTargetFolder<Win32Driver>); }
TEST(MainDialogScenario, OtherEncodingsOption) { Drive(OtherEncodingsOption<Win32Driver>); }
TEST(MainDialogScenario, InventoryBeforeConverting) { Drive(InventoryBeforeConverting<Win32Driver>); }

TEST(MainDialogScenario, FormatsTheBuildCannotWrite) {
    Win32Driver f(kRememberedOpus, OnlyWav);
    Checks checks;
    FormatsTheBuildCannotWrite(f, checks);
    EXPECT_TRUE(checks.Passed()) << checks.Report();
}

class DropScenario : public testing::TestWithParam<DropCase> {};
TEST_P(DropScenario, FillsTheField) { Drive(DropFillsTheField<Win32Driver>, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Fields, DropScenario, testing::ValuesIn(kDropCases), CaseName<DropCase>);

class EndStatusScenario : public testing::TestWithParam<EndStatusCase> {};
TEST_P(EndStatusScenario, SaysWhatHappened) { Drive(EndStatus<Win32Driver>, GetParam()); }
INSTANTIATE_TEST_SUITE_P(Runs, EndStatusScenario, testing::ValuesIn(kEndStatusCases), CaseName<EndStatusCase>);

TEST(MainDialogScenario, SettingsRemembered) {
    Checks checks;
    SettingsRemembered<Win32TestPlatform>(checks);
    EXPECT_TRUE(checks.Passed()) << checks.Report();
}

// ---------------------------------------------------------------------------
// The Win32 backend's own.

// The window as it starts (beside the shared scenario): the About item at the
// end of the system menu, Start the default button, the window in the task
// bar.
TEST(MainDialogWin32, StartsWithTheWindowsOwnParts) {
    Win32Driver f;
    EXPECT_EQ(LOWORD(SendMessageW(f.Hwnd(), DM_GETDEFID, 0, 0)), kIdOk);
    EXPECT_NE(GetWindowLongPtrW(f.Hwnd(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);

    HMENU menu = GetSystemMenu(f.Hwnd(), FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), kAboutCommand);
    wchar_t item[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(count - 1), item, 64, MF_BYPOSITION);
    EXPECT_EQ(Utf8FromWide(item), "关于 Corvane2Wav(&A)...");
    EXPECT_NE(GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR, 0u);
}

// Tab walks the tab stops in template order and wraps around. The texts are
// no tab stops, nor are the radio buttons in the template; but the button
// control gives the checked radio button a tab stop of its own, so the group
// is entered at its checked button, as in every Windows dialog. The same
// scenarios as the Qt backend's.
class TabTest : public testing::TestWithParam<TabScenario> {};

TEST_P(TabTest, WalksTheTabStops) {
    const TabScenario& tab = GetParam();
    Win32DialogPlatform platform;
    Win32DialogWindow window(TemplateById(tab.dialog), nullptr, platform.HasLinkClass(), nullptr);
    if (tab.dialog == kMainDialogTemplateId) {
        window.SetRadioIndex(kPcmRadioId, tab.checkedRadio == 0 ? 0 : 2);
        window.SetRadioIndex(kWavRadioId, tab.checkedRadio == 0 ? 0 : 3);
    }
    window.Show();
    for (std::size_t i = 0; i < tab.order.size(); ++i) {
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), tab.order[i]) << "stop " << i;
        PressKey(window.Hwnd(), VK_TAB);
    }
    window.EndDialog(kIdCancel);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, TabTest, testing::ValuesIn(kTabOrders),
                         [](const testing::TestParamInfo<TabScenario>& info) { return std::to_string(info.index); });

// A request to quit the program (WM_QUIT) during a run ends the modal loop;
// the dialog then stops the run and waits for its worker, whatever the
// request, so every output is written whole, and the request is passed on.
TEST(MainDialogWin32, QuitDuringRunWaitsForTheWorker) {
    TempFolder source;
    TempFolder target;
    const Tree tree{{"a.wav", 2}, {"b.wav", 3}, {"c.wav", 4}};
    WriteTree(source.path(), tree);
    const DWORD uiThread = GetCurrentThreadId();
    {
        Win32Driver f;
        f.Type(kSourceEditId, Utf8FromPath(source.path()));
        f.Type(kTargetEditId, Utf8FromPath(target.path()));
        bool posted = false;
        f.platform.afterText = [&](int id, const std::string&) {
            if (id != kStatusId || posted) return;
            posted = true;
            PostThreadMessageW(uiThread, WM_QUIT, 3, 0);
        };
        f.Click(kIdOk);
        EXPECT_EQ(f.dialog.Window().RunModal(), kIdCancel);
        EXPECT_TRUE(f.dialog.IsRunning() || !CaptionAndStatusTexts(f).empty());
    }
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 3u);
    const auto written = FileSizesBelow(target.path());
    EXPECT_FALSE(written.empty());
    for (const auto& [name, size] : written) EXPECT_EQ(size, ExpectedOutputSize(tree.at(name), 2)) << name;
}

// The About box opens modally over the main dialog from its button and from
// the system menu (commands 0x0010 to 0x001F, through WM_SYSCOMMAND), shows
// its texts, opens the download page from the link (Enter on the link)
// without closing, and ends with Enter on "确定".
class AboutTest : public testing::TestWithParam<unsigned> {};

TEST_P(AboutTest, OpensOverTheMainDialog) {
    const unsigned command = GetParam(); // 0: the About button
    Win32Driver f;
    std::string caption;
    std::vector<std::string> texts;
    HWND owner = nullptr;
    bool mainDisabled = false;
    bool openAfterLink = false;
    f.platform.whileAboutOpen = [&](Win32DialogWindow& about) {
        HWND box = about.Hwnd();
        wchar_t title[64] = {};
        GetWindowTextW(box, title, 64);
        caption = Utf8FromWide(title);
        owner = GetWindow(box, GW_OWNER);
        mainDisabled = !IsWindowEnabled(f.Hwnd());
        for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            const int id = GetDlgCtrlID(child);
            if (id != kIdStatic) texts.push_back(about.ControlText(id));
        }
        SendMessageW(box, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(about.Control(kDownloadLinkId)), TRUE);
        PressKey(box, VK_RETURN);
        openAfterLink = about.IsOpen();
        SendMessageW(box, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(about.Control(kIdOk)), TRUE);
        PressKey(box, VK_RETURN);
    };
    if (command == 0) {
        f.Click(kAboutButtonId);
    } else {
        SendMessageW(f.Hwnd(), WM_SYSCOMMAND, command, 0);
    }

    EXPECT_EQ(caption, "关于 Corvane2Wav");
    EXPECT_EQ(texts, (std::vector<std::string>{"确定", "网站下载最新程序"}));
    EXPECT_EQ(owner, f.Hwnd());
    EXPECT_TRUE(mainDisabled);
    EXPECT_TRUE(openAfterLink);
    ASSERT_EQ(f.platform.opened.size(), 1u);
    EXPECT_EQ(f.platform.opened[0].second, CORVANE_DOWNLOAD_URL);
    EXPECT_TRUE(IsWindowEnabled(f.Hwnd()));
    EXPECT_TRUE(f.dialog.Window().IsOpen());
}

INSTANTIATE_TEST_SUITE_P(From, AboutTest, testing::Values(0u, 0x0010u, 0x001Fu));

// Other system commands go to the window's default handling: no About box.
TEST(MainDialogWin32, OtherSystemCommandsOpenNoAboutBox) {
    Win32Driver f;
    bool opened = false;
    f.platform.whileAboutOpen = [&](Win32DialogWindow& about) {
        opened = true;
        about.EndDialog(kIdOk);
    };
    SendMessageW(f.Hwnd(), WM_SYSCOMMAND, 0x0020, 0);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(f.dialog.Window().IsOpen());
}

// The system's own version report reaches the rule.
TEST(Win32Platform, ReportsTheSystemVersion) {
    Win32DialogPlatform platform;
    const auto version = platform.OsVersion();
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->platformId, 2u);
    EXPECT_GE(version->major, 5u);
}

// A shown window of this thread, other than `owner`, that `owner` owns (or,
// with `anyOwner`, any shown window other than `owner`).
HWND FindOwnedWindow(HWND owner, bool anyOwner = false) {
    struct Search {
        HWND owner;
        bool anyOwner;
        HWND found;
    } search{owner, anyOwner, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (window == s->owner || !IsWindowVisible(window)) return TRUE;
            if (!s->anyOwner && GetWindow(window, GW_OWNER) != s->owner) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool HasChildWithText(HWND window, const std::wstring& text) {
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t buffer[256] = {};
        GetWindowTextW(child, buffer, 256);
        if (text == buffer) return true;
    }
    return false;
}

// The text of the selected item of a window's tree view.
std::wstring SelectedTreeItem(HWND window) {
    HWND tree = FindWindowExW(window, nullptr, WC_TREEVIEWW, nullptr);
    if (tree == nullptr) return {};
    const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (item == nullptr) return {};
    wchar_t text[MAX_PATH] = {};
    TVITEMW query{};
    query.mask = TVIF_TEXT;
    query.hItem = item;
    query.pszText = text;
    query.cchTextMax = MAX_PATH;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query));
    return text;
}

constexpr UINT_PTR kAnswerTimer = 1;
constexpr const wchar_t* kAnswerProperty = L"corvane.test.answer";

// The system's own pickers, owned by the dialog: the older one shows its
// Chinese title and returns the folder chosen in it; either returns nothing
// when cancelled.
TEST(Win32Platform, FolderPickers) {
    TempFolder chosen;
    const std::string title = "请选择转换后保存目标";
    Win32DialogPlatform platform;
    Win32DialogWindow window(MainDialogTemplate(), nullptr, platform.HasLinkClass(), nullptr);
    window.Show();

    struct Case {
        FolderPickerStyle style;
        bool choose;
    };
    for (const Case c : {Case{FolderPickerStyle::Legacy, true}, Case{FolderPickerStyle::Legacy, false},
                         Case{FolderPickerStyle::Modern, false}}) {
        SCOPED_TRACE(std::string(c.style == FolderPickerStyle::Legacy ? "legacy" : "modern") +
                     (c.choose ? ", chosen" : ", cancelled"));
        bool titled = false;
        const std::wstring path = chosen.path().wstring();
        // Answers once the picker is shown and its loop is idle (timers come
        // only then).
        int ticks = 0;
        std::function<void()> answer = [&] {
            HWND picker = FindOwnedWindow(window.Hwnd());
            if (picker == nullptr && ++ticks == 400) {
                // Not owned by the dialog: cancel whatever window was shown.
                ADD_FAILURE() << "no picker owned by the dialog";
                picker = FindOwnedWindow(window.Hwnd(), true);
            }
            if (picker == nullptr) return;
            titled = titled || HasChildWithText(picker, WideFromUtf8(title));
            if (c.choose) {
                // Select the folder (again while the tree is still being
                // filled), then confirm once the tree shows it selected.
                if (SelectedTreeItem(picker) != chosen.path().filename().wstring() && ++ticks < 400) {
                    if (ticks % 10 == 1) {
                        SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(path.c_str()));
                    }
                    return;
                }
            }
            KillTimer(window.Hwnd(), kAnswerTimer);
            PostMessageW(picker, WM_COMMAND, c.choose ? IDOK : IDCANCEL, 0);
        };
        SetPropW(window.Hwnd(), kAnswerProperty, &answer);
        SetTimer(window.Hwnd(), kAnswerTimer, 50, [](HWND owner, UINT, UINT_PTR, DWORD) {
            (*static_cast<std::function<void()>*>(GetPropW(owner, kAnswerProperty)))();
        });
        const std::optional<std::string> picked = platform.PickFolder(window, c.style, title, "");
        if (c.choose) {
            ASSERT_TRUE(picked.has_value());
            EXPECT_TRUE(fs::equivalent(PathFromUtf8(*picked), chosen.path()));
        } else {
            EXPECT_FALSE(picked.has_value());
        }
        KillTimer(window.Hwnd(), kAnswerTimer);
        RemovePropW(window.Hwnd(), kAnswerProperty);
        if (c.style == FolderPickerStyle::Legacy) {
            EXPECT_TRUE(titled);
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
}

// Keys with Ctrl held, as the list view reads the keyboard's state.
void PressWithControl(HWND dialog, UINT key) {
    BYTE state[256] = {};
    GetKeyboardState(state);
    state[VK_CONTROL] = 0x80;
    SetKeyboardState(state);
    PressKey(dialog, key);
    state[VK_CONTROL] = 0;
    SetKeyboardState(state);
}

std::string ClipboardText(HWND owner) {
    std::string text;
    if (!OpenClipboard(owner)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = Utf8FromWide(static_cast<const wchar_t*>(GlobalLock(data)));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// A run with a damaged file: the bar ends full, the details window opens by
// itself with one row, and Ctrl+A, Ctrl+C copy it as tab-separated text.
TEST(MainDialogWin32, ProgressAndDetails) {
    TempFolder source;
    TempFolder target;
    WriteTree(source.path(), {{"a.wav", 2}});
    std::ofstream(source.path() / PathFromUtf8("坏.wav")) << "not a recording";

    Win32Driver f;
    f.Type(kSourceEditId, Utf8FromPath(source.path()));
    f.Type(kTargetEditId, Utf8FromPath(target.path()));
    f.Click(kIdOk);
    WaitForRunEnd(f);
    EXPECT_EQ(Untimed(f.Text(kStatusId)), "转换结束：已转换 1 个，1 个失败");
    HWND bar = f.Control(kProgressId);
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 2);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 2);

    ASSERT_NE(f.dialog.Details(), nullptr);
    auto* details = static_cast<Win32DialogWindow*>(f.dialog.Details());
    EXPECT_TRUE(details->IsOpen());
    EXPECT_EQ(GetWindow(details->Hwnd(), GW_OWNER), f.Hwnd());
    HWND list = details->Control(kDetailsListId);
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    SetFocus(list);
    PressWithControl(details->Hwnd(), 'A');
    PressWithControl(details->Hwnd(), 'C');
    const std::string copied = ClipboardText(details->Hwnd());
    EXPECT_TRUE(copied.starts_with("坏.wav\t失败\t" + ReasonText(corvane::convert::FailureReason::NotARecording)))
        << copied;
    EXPECT_TRUE(copied.ends_with("\r\n")) << copied;

    // Closed, it opens again from the details button.
    details->EndDialog(kIdOk);
    EXPECT_FALSE(details->IsOpen());
    f.Click(kDetailsButtonId);
    EXPECT_TRUE(f.dialog.Details()->IsOpen());
}

// The settings stay under HKEY_CURRENT_USER, Chinese folders included.
TEST(Win32Platform, SettingsInTheRegistry) {
    const std::wstring key = L"Software\\Corvane2Wav-test";
    Win32DialogPlatform platform;
    platform.SetSettingsKey(key);
    const std::map<std::string, std::string> values{{"source", "D:\\录音\\2026"}, {"split", "true"}};
    platform.SaveSettings(values);
    EXPECT_EQ(platform.LoadSettings(), values);
    wchar_t stored[64] = {};
    DWORD size = sizeof stored;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"source", RRF_RT_REG_SZ, nullptr, stored, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(stored), L"D:\\录音\\2026");
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    EXPECT_TRUE(platform.LoadSettings().empty());
}

} // namespace
