// Dialog templates as the Windows dialog manager reads them (DLGTEMPLATEEX).
#include "app/win32_dialog_window.h"

#include <commctrl.h>

namespace corvane::app {

namespace {

// Predefined numbers of the system's window classes; in a template they follow 0xFFFF and take the
// place of a class name.
constexpr std::uint16_t kButtonAtom = 0x0080;
constexpr std::uint16_t kEditAtom = 0x0081;
constexpr std::uint16_t kStaticAtom = 0x0082;

// Keeps the low 16 bits, so a negative coordinate keeps its two's complement form: -1 becomes
// 0xFFFF.
constexpr WORD Word(int value) { return static_cast<WORD>(value & 0xFFFF); }

// Collects the template as 16-bit words, in the order of the calls. Take moves the words out, so
// it comes last.
class Writer {
public:
    void Put(WORD value) { words_.push_back(value); }
    // Low word first, as a DWORD lies in memory: 0x00010002 is stored as 0x0002, 0x0001.
    void Put32(DWORD value) {
        Put(static_cast<WORD>(value & 0xFFFF));
        Put(static_cast<WORD>(value >> 16));
    }
    // The closing zero is written for empty text too; that single word is how the format says
    // there is no text.
    void PutText(const std::wstring& text) {
        for (const wchar_t c : text) Put(static_cast<WORD>(c));
        Put(0);
    }
    void PutOrdinal(WORD ordinal) {
        Put(0xFFFF);
        Put(ordinal);
    }
    // An odd count of words means the next one would start off a DWORD boundary, counted from the
    // start of the template.
    void AlignTo32() {
        if (words_.size() % 2 != 0) Put(0);
    }
    std::vector<WORD> Take() { return std::move(words_); }

private:
    std::vector<WORD> words_;
};

} // namespace

// Converts in two calls, the first only to measure. As the size is given explicitly, no terminator
// is counted or written. Empty text returns early because the system call fails on a size of 0.
std::wstring WideFromUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

// The reverse of WideFromUtf8, with the same measuring call and the same early return.
std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

// Sets either an atom or a class name, and BuildDialogTemplateEx writes the name only when the
// atom is 0. A new kind has to set one of them, or its item gets an empty class.
Win32ControlClass ControlClassOf(const ControlTemplate& control, bool linkClass) {
    Win32ControlClass result;
    DWORD style = WS_CHILD | WS_VISIBLE;
    if (control.styles & kTabStop) style |= WS_TABSTOP;
    if (control.styles & kGroup) style |= WS_GROUP;
    if (control.styles & kBorder) style |= WS_BORDER;
    if (control.styles & kStaticEdge) result.exStyle |= WS_EX_STATICEDGE;
    switch (control.kind) {
    case ControlKind::Edit:
        result.atom = kEditAtom;
        style |= ES_LEFT;
        if (control.styles & kAutoHScroll) style |= ES_AUTOHSCROLL;
        break;
    case ControlKind::PushButton:
        result.atom = kButtonAtom;
        style |= BS_PUSHBUTTON;
        break;
    case ControlKind::DefPushButton:
        result.atom = kButtonAtom;
        style |= BS_DEFPUSHBUTTON;
        break;
    case ControlKind::AutoCheckBox:
        result.atom = kButtonAtom;
        style |= BS_AUTOCHECKBOX;
        break;
    case ControlKind::AutoRadioButton:
        result.atom = kButtonAtom;
        style |= BS_AUTORADIOBUTTON;
        break;
    case ControlKind::Text:
        result.atom = kStaticAtom;
        style |= SS_LEFT;
        if (control.styles & kNoPrefix) style |= SS_NOPREFIX;
        break;
    case ControlKind::Icon:
        // Centred in the control, which keeps its size whatever the icon's.
        result.atom = kStaticAtom;
        style |= SS_ICON | SS_CENTERIMAGE;
        break;
    case ControlKind::Hyperlink:
        // Without the SysLink class a flat push button takes its place. Its clicks arrive as
        // WM_COMMAND instead of WM_NOTIFY, and both ways end in OpenHyperlink.
        if (linkClass) {
            result.name = WC_LINK;
        } else {
            result.atom = kButtonAtom;
            style |= BS_PUSHBUTTON | BS_FLAT;
        }
        break;
    case ControlKind::Progress:
        result.name = PROGRESS_CLASSW;
        break;
    case ControlKind::List:
        // The columns come from the text when the window is initialised.
        result.name = WC_LISTVIEWW;
        style |= LVS_REPORT | LVS_SHOWSELALWAYS;
        break;
    }
    result.style = style;
    return result;
}

// WS_VISIBLE is left out, so the window stays hidden until it is shown. DS_SETFONT obliges the
// template to carry the font fields, which BuildDialogTemplateEx writes in every case.
DWORD DialogStyleOf(const DialogTemplate& dialog) {
    // The font of the template; centred over its owner (or the screen).
    DWORD style = DS_SETFONT | DS_FIXEDSYS | DS_CENTER;
    if (dialog.styles & kPopup) style |= WS_POPUP;
    if (dialog.styles & kCaption) style |= WS_CAPTION;
    if (dialog.styles & kSysMenu) style |= WS_SYSMENU;
    if (dialog.styles & kThickFrame) style |= WS_THICKFRAME;
    if (dialog.styles & kModalFrame) style |= DS_MODALFRAME;
    return style;
}

DWORD DialogExStyleOf(const DialogTemplate& dialog) {
    return (dialog.styles & kAppWindow) ? WS_EX_APPWINDOW : 0;
}

// SysLink makes only the part inside the anchor clickable; a push button would show the tags as
// plain text.
std::wstring ControlTextOf(const ControlTemplate& control, bool linkClass) {
    const std::wstring text = WideFromUtf8(control.text);
    if (control.kind == ControlKind::Hyperlink && linkClass) return L"<a>" + text + L"</a>";
    return text;
}

// The dialog manager reads the fields by position alone, so the order and width of each Put
// matter: one word too many or too few shifts all that follows.
std::vector<WORD> BuildDialogTemplateEx(const DialogTemplate& dialog, bool linkClass) {
    Writer out;
    out.Put(1);      // dlgVer
    out.Put(0xFFFF); // signature: the extended template
    out.Put32(0);    // helpID
    out.Put32(DialogExStyleOf(dialog));
    out.Put32(DialogStyleOf(dialog));
    // Has to equal the number of items written below, as the manager reads that many.
    out.Put(Word(static_cast<int>(dialog.controls.size())));
    out.Put(0); // x, y: DS_CENTER places the window
    out.Put(0);
    out.Put(Word(dialog.width));
    out.Put(Word(dialog.height));
    out.Put(0); // no menu
    out.Put(0); // the dialog class
    out.PutText(WideFromUtf8(dialog.caption));
    out.Put(Word(dialog.fontPoints));
    out.Put(FW_NORMAL);
    // Two byte fields share this word: the low byte is italic, the high byte the character set.
    out.Put(static_cast<WORD>(DEFAULT_CHARSET << 8)); // italic 0, then the character set
    out.PutText(WideFromUtf8(dialog.fontName));

    for (const ControlTemplate& control : dialog.controls) {
        const Win32ControlClass cls = ControlClassOf(control, linkClass);
        // Each item must begin on a DWORD boundary, and the texts before it can end on an odd
        // word: after 33 words one zero is added, and the item starts at word 34.
        out.AlignTo32();
        out.Put32(0); // helpID
        out.Put32(cls.exStyle);
        out.Put32(cls.style);
        out.Put(Word(control.rect.x));
        out.Put(Word(control.rect.y));
        out.Put(Word(control.rect.width));
        out.Put(Word(control.rect.height));
        // The extended template holds the control number in 32 bits, unlike the coordinates.
        out.Put32(static_cast<DWORD>(control.id));
        if (cls.atom != 0) {
            out.PutOrdinal(cls.atom);
        } else {
            out.PutText(cls.name);
        }
        if (control.kind == ControlKind::Icon) {
            // For an icon the text is the resource number in decimal digits; std::stoi throws on
            // text that does not begin with a number.
            out.PutOrdinal(Word(std::stoi(control.text))); // the icon resource
        } else {
            out.PutText(ControlTextOf(control, linkClass));
        }
        out.Put(0); // no creation data
    }
    return out.Take();
}

} // namespace corvane::app
