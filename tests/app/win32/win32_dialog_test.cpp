// The dialogs on the Win32 backend: the in-memory templates, the windows the
// dialog manager builds from them, and the main dialog and About box driven
// through window messages as the keyboard and the mouse would drive them.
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
#include "recording_platform.h"

using namespace corvane::app;
using namespace corvane::app::test;
namespace fs = std::filesystem;
using corvane::convert::OutputEncoding;
using namespace corvane::testing::fixtures;

namespace {

const std::string kStopCaptionText = "停止";
const std::string kStartCaptionText = "开始";
const std::string kDone = "转换完成";
const std::string kStopped = "转换已停止";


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

struct Fixture {
    Win32TestPlatform platform;
    MainDialog dialog{platform};

    Fixture() {
        dialog.Create();
        dialog.Window().Show();
    }
    Win32DialogWindow& Win32() { return platform.main->Inner(); }
    HWND Hwnd() { return Win32().Hwnd(); }
    HWND Control(int id) { return Win32().Control(id); }
    void Click(int id) { SendMessageW(Control(id), BM_CLICK, 0, 0); }
    void Type(int editId, const std::string& text) {
        SetWindowTextW(Control(editId), WideFromUtf8(text).c_str());
    }
    void Key(UINT key) { PressKey(Hwnd(), key); }
    void WaitForRunEnd() {
        dialog.Window().WaitUntil([this] { return !dialog.IsRunning(); });
    }
    std::string Text(int id) { return dialog.Window().ControlText(id); }
    std::vector<TextEvent> RunTexts() const { return platform.TextsOf({kIdOk, kStatusId}); }
};

using Tree = std::map<std::string, int>;

void WriteTree(const fs::path& root, const Tree& tree) {
    for (const auto& [relative, blocks] : tree) {
        WriteFile(root / PathFromUtf8(relative),
                  BuildRecording(kG729, 1, static_cast<std::size_t>(blocks), static_cast<std::uint32_t>(blocks)));
    }
}

std::map<std::string, std::uintmax_t> FileSizesBelow(const fs::path& root) {
    std::map<std::string, std::uintmax_t> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[Utf8FromPath(fs::relative(entry.path(), root).generic_u8string())] = entry.file_size();
        }
    }
    return files;
}

// The files a run named on its status line: a stop finishes every file
// under way, and a job converts up to four short recordings side by side.
std::vector<std::string> NamedFiles(const std::vector<TextEvent>& texts) {
    std::vector<std::string> names;
    for (const auto& [id, text] : texts) {
        if (id == kStatusId && !NameIn(text).empty()) names.push_back(NameIn(text));
    }
    return names;
}

std::vector<TextEvent> RunTexts(const std::vector<std::string>& names, std::size_t total, const std::string& end) {
    std::vector<TextEvent> expected{{kIdOk, kStopCaptionText}};
    for (std::size_t i = 0; i < names.size(); ++i) expected.emplace_back(kStatusId, Converting(names[i], i + 1, total));
    expected.emplace_back(kStatusId, end);
    expected.emplace_back(kIdOk, kStartCaptionText);
    return expected;
}

// The window as it starts: members exchanged to the controls, the focus on
// the source edit, the About item at the end of the system menu, Start the
// default button, the window in the task bar.
TEST(MainDialogWin32, StartsAsInitialised) {
    Fixture f;
    EXPECT_EQ(f.Text(kSourceEditId), "");
    EXPECT_EQ(f.Text(kTargetEditId), "");
    EXPECT_FALSE(f.dialog.Window().IsChecked(kMirrorCheckId));
    EXPECT_FALSE(f.dialog.Window().IsChecked(kMonoCheckId));
    EXPECT_EQ(f.dialog.Window().RadioIndex(kPcmRadioId), 0);
    EXPECT_EQ(f.Text(kIdOk), kStartCaptionText);
    EXPECT_EQ(GetFocus(), f.Control(kSourceEditId));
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

struct RunCase {
    const char* name;
    bool mirror;
    int radioId; // the button clicked
    int formatTag;
    int bytesPerSample;
    const char* subOutput; // where 子/b.wav lands
};

class RunTest : public testing::TestWithParam<RunCase> {};

// Typed folders (Chinese in the path), a click on the options, and Enter in
// an edit: the worker converts the tree through the posted and sent
// messages, names each file, ends with "转换完成" and the caption "开始".
TEST_P(RunTest, EnterConvertsTheTree) {
    const RunCase& c = GetParam();
    TempFolder root;
    const fs::path source = root.path() / PathFromUtf8("录音 源");
    const fs::path target = root.path() / PathFromUtf8("目标");
    WriteTree(source, {{"a.wav", 3}, {"子/b.wav", 2}});
    std::ofstream(source / "notes.txt") << "not a recording";

    Fixture f;
    f.Type(kSourceEditId, Utf8FromPath(source));
    f.Type(kTargetEditId, Utf8FromPath(target));
    if (c.mirror) f.Click(kMirrorCheckId);
    f.Click(c.radioId);
    SendMessageW(f.Hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(f.Control(kTargetEditId)), TRUE);
    f.Key(VK_RETURN);
    EXPECT_TRUE(f.dialog.IsRunning());
    f.WaitForRunEnd();

    EXPECT_EQ(f.RunTexts(), RunTexts({"a.wav", "b.wav"}, 2, kDone));
    EXPECT_EQ(f.Text(kIdOk), kStartCaptionText);
    EXPECT_EQ(f.Text(kStatusId), kDone);
    EXPECT_EQ(FileSizesBelow(target), (std::map<std::string, std::uintmax_t>{
                                      {"a.wav", ExpectedOutputSize(3, c.bytesPerSample)},
                                      {c.subOutput, ExpectedOutputSize(2, c.bytesPerSample)}}));
    EXPECT_EQ(int{Get16(ReadFile(target / "a.wav"), 20)}, c.formatTag);
    EXPECT_TRUE(f.dialog.Window().IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Options, RunTest,
                         testing::Values(RunCase{"PcmFlat", false, kPcmRadioId, 1, 2, "b.wav"},
                                         RunCase{"ALawMirrored", true, kALawRadioId, 6, 1, "子/b.wav"},
                                         RunCase{"MuLawFlat", false, kMuLawRadioId, 7, 1, "b.wav"}),
                         [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// A click on Stop while the worker waits to show its first file: that file
// is finished with its own run's settings, nothing else is converted, and a
// second click during the stop starts nothing.
TEST(MainDialogWin32, StopFinishesTheCurrentFile) {
    TempFolder source;
    TempFolder target;
    const Tree tree{{"a.wav", 2}, {"b.wav", 3}, {"c.wav", 4}};
    WriteTree(source.path(), tree);

    Fixture f;
    f.Type(kSourceEditId, Utf8FromPath(source.path()));
    f.Type(kTargetEditId, Utf8FromPath(target.path()));
    std::string first;
    bool runningAfterSecondClick = false;
    f.platform.onText = [&](int id, const std::string& text) {
        if (id != kStatusId || !first.empty()) return;
        first = NameIn(text);
        f.Click(kALawRadioId);
        f.Click(kIdOk);
        f.Click(kIdOk);
        runningAfterSecondClick = f.dialog.IsRunning();
    };
    f.Click(kIdOk);
    f.WaitForRunEnd();

    EXPECT_EQ(first, "a.wav");
    EXPECT_TRUE(runningAfterSecondClick);
    EXPECT_EQ(f.RunTexts(), RunTexts({first}, tree.size(), kStopped));
    EXPECT_EQ(FileSizesBelow(target.path()),
              (std::map<std::string, std::uintmax_t>{{first, ExpectedOutputSize(tree.at(first), 2)}}));
    EXPECT_EQ(f.dialog.Settings().encoding, OutputEncoding::ALaw);
}

class ExitTest : public testing::TestWithParam<std::tuple<std::string, bool>> {};

// The Exit button, Escape and the close box end the dialog with IDCANCEL;
// during a run the window stays until the current file is written whole.
TEST_P(ExitTest, EndsTheDialog) {
    const auto& [how, duringRun] = GetParam();
    TempFolder source;
    TempFolder target;
    const Tree tree{{"a.wav", 2}, {"b.wav", 3}, {"c.wav", 4}};
    WriteTree(source.path(), tree);

    Fixture f;
    const auto exit = [&f, how = how] {
        if (how == "button") {
            f.Click(kIdCancel);
        } else if (how == "escape") {
            f.Key(VK_ESCAPE);
        } else {
            SendMessageW(f.Hwnd(), WM_CLOSE, 0, 0);
        }
    };
    std::string first;
    bool openAfterExit = false;
    if (duringRun) {
        f.Type(kSourceEditId, Utf8FromPath(source.path()));
        f.Type(kTargetEditId, Utf8FromPath(target.path()));
        f.platform.afterText = [&](int id, const std::string& text) {
            if (id != kStatusId || !first.empty()) return;
            first = NameIn(text);
            f.dialog.Window().PostToUi(exit);
            f.dialog.Window().SendToUi([&] { openAfterExit = f.dialog.Window().IsOpen(); });
        };
        f.Click(kIdOk);
    } else {
        exit();
    }
    f.dialog.Window().WaitUntil([&] { return !f.dialog.Window().IsOpen(); });

    EXPECT_EQ(f.dialog.Window().Result(), kIdCancel);
    EXPECT_FALSE(f.dialog.IsRunning());
    if (duringRun) {
        EXPECT_TRUE(openAfterExit);
        // The exit is posted: files started before it came are written whole,
        // and a run that had started every file by then is done.
        const std::vector<std::string> named = NamedFiles(f.RunTexts());
        ASSERT_FALSE(named.empty());
        EXPECT_EQ(named.front(), first);
        const std::string end = named.size() == tree.size() && f.RunTexts().size() >= 2
                                    ? f.RunTexts()[f.RunTexts().size() - 2].second
                                    : kStopped;
        EXPECT_TRUE(end == kStopped || end == kDone) << end;
        EXPECT_EQ(f.RunTexts(), RunTexts(named, tree.size(), end));
        std::map<std::string, std::uintmax_t> written;
        for (const std::string& name : named) written[name] = ExpectedOutputSize(tree.at(name), 2);
        EXPECT_EQ(FileSizesBelow(target.path()), written);
    } else {
        EXPECT_TRUE(f.RunTexts().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, ExitTest,
                         testing::Combine(testing::Values("button", "escape", "close"), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<std::string, bool>>& info) {
                             return std::get<0>(info.param) + (std::get<1>(info.param) ? "Running" : "Idle");
                         });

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
        Fixture f;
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
        EXPECT_TRUE(f.dialog.IsRunning() || !f.RunTexts().empty());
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
    Fixture f;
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
    Fixture f;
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

// The "..." buttons show the picker the reported system version asks for,
// and a pick replaces the edit's text.
struct PickerCase {
    std::optional<ReportedOsVersion> os;
    int button;
    std::optional<std::string> answer;
    FolderPickerStyle style;
    int edit;
};

class PickerTest : public testing::TestWithParam<PickerCase> {};

TEST_P(PickerTest, FillsTheEdit) {
    const PickerCase& c = GetParam();
    Fixture f;
    f.platform.osVersion = c.os;
    f.platform.pickAnswer = c.answer;
    f.Type(c.edit, "typed");
    f.Click(c.button);
    ASSERT_EQ(f.platform.picks.size(), 1u);
    EXPECT_EQ(f.platform.picks[0].style, c.style);
    EXPECT_EQ(f.Text(c.edit), c.answer.value_or("typed"));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, PickerTest,
    testing::Values(PickerCase{ReportedOsVersion{2, 6, 2}, kBrowseSourceId, "C:\\录音", FolderPickerStyle::Modern,
                               kSourceEditId},
                    PickerCase{ReportedOsVersion{2, 6, 1}, kBrowseTargetId, std::nullopt, FolderPickerStyle::Modern,
                               kTargetEditId},
                    PickerCase{ReportedOsVersion{2, 5, 1}, kBrowseTargetId, "D:\\out", FolderPickerStyle::Legacy,
                               kTargetEditId},
                    PickerCase{ReportedOsVersion{2, 10, 0}, kBrowseSourceId, "D:\\in", FolderPickerStyle::Legacy,
                               kSourceEditId}));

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
        const std::optional<std::string> picked = platform.PickFolder(window, c.style, title);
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

    Fixture f;
    f.Type(kSourceEditId, Utf8FromPath(source.path()));
    f.Type(kTargetEditId, Utf8FromPath(target.path()));
    f.Click(kIdOk);
    f.WaitForRunEnd();
    EXPECT_EQ(f.Text(kStatusId), "转换结束：1 个文件失败");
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

// A folder dropped on a field fills it; a dropped file fills its folder.
TEST(MainDialogWin32, DropFillsTheField) {
    TempFolder root;
    const fs::path folder = root.path() / PathFromUtf8("来电");
    WriteTree(folder, {{"a.wav", 1}});
    Fixture f;
    for (const auto& [edit, dropped] : {std::pair{kSourceEditId, folder}, {kTargetEditId, folder / "a.wav"}}) {
        const std::wstring path = dropped.wstring();
        const std::size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
        HGLOBAL memory = GlobalAlloc(GHND, bytes);
        auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        RECT rect{};
        GetWindowRect(f.Control(edit), &rect);
        MapWindowPoints(nullptr, f.Hwnd(), reinterpret_cast<POINT*>(&rect), 2);
        drop->pt = {rect.left + 4, rect.top + 4};
        std::copy(path.begin(), path.end(), reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES)));
        GlobalUnlock(memory);
        SendMessageW(f.Hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
        EXPECT_EQ(PathFromUtf8(f.Text(edit)), folder) << edit;
    }
}

// Formats the build cannot write are disabled, with a tooltip saying why.
TEST(MainDialogWin32, FormatsTheBuildCannotWrite) {
    Win32TestPlatform platform;
    MainDialog dialog(platform, [](corvane::convert::OutputFormat format) {
        return format == corvane::convert::OutputFormat::Wav;
    });
    dialog.Create();
    HWND hwnd = platform.main->Inner().Hwnd();
    HWND tips = nullptr;
    for (HWND w = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr); w != nullptr;
         w = FindWindowExW(nullptr, w, TOOLTIPS_CLASSW, nullptr)) {
        if (GetWindow(w, GW_OWNER) == hwnd) tips = w;
    }
    ASSERT_NE(tips, nullptr);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, kWavRadioId)));
    for (const int id : {kFlacRadioId, kOpusRadioId, kMp3RadioId}) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, id)));
        wchar_t text[256] = {};
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = hwnd;
        tool.uId = static_cast<UINT_PTR>(id);
        tool.lpszText = text;
        SendMessageW(tips, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
        EXPECT_NE(std::wstring(text).find(L"libsndfile"), std::wstring::npos) << id;
    }
}

} // namespace
