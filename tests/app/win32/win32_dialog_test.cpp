// The dialogs on the Win32 backend: the in-memory templates, the windows the
// dialog manager builds from them, and the main dialog and About box driven
// through window messages as the keyboard and the mouse would drive them.
#include <gtest/gtest.h>

#include "app/win32_dialog_window.h"

#include <commctrl.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "app/data_exchange.h"
#include "app/main_dialog.h"
#include "app/resources.h"
#include "fixtures.h"
#include "recording_platform.h"

using namespace corvane::app;
using namespace corvane::app::test;
namespace fs = std::filesystem;
using corvane::convert::OutputEncoding;
using corvane::testing::BuildRecording;
using corvane::testing::Get16;
using corvane::testing::ReadFile;
using corvane::testing::TempFolder;
using corvane::testing::WriteFile;

namespace {

constexpr std::uint16_t kG729 = 0x0083;
const std::string kStopCaptionText = "停止";
const std::string kStartCaptionText = "开始";
const std::string kDone = "转换完成";
const std::string kStopped = "转换已停止";

std::string Converting(const std::string& name) { return "正在转：" + name; }

const DialogTemplate& TemplateById(int id) {
    return id == kMainDialogTemplateId ? MainDialogTemplate() : AboutDialogTemplate();
}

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

INSTANTIATE_TEST_SUITE_P(Dialogs, TemplateTest, testing::Values(kMainDialogTemplateId, kAboutDialogTemplateId),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == kMainDialogTemplateId ? std::string("Main") : std::string("About");
                         });

} // namespace
