// Dialog templates as data: what a dialog resource script would say about a
// dialog and its controls, read by the dialog layer to build the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::app {

// Standard command ids of the two dialog buttons, and the id of controls
// that are never addressed.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdStatic = -1;

enum class ControlKind {
    Edit,
    PushButton,
    DefPushButton, // the dialog's default button (Enter)
    AutoCheckBox,
    AutoRadioButton,
    Text,      // static text
    Icon,      // static icon; the control's text is the icon resource number
    Hyperlink, // a button that shows its text as a link and opens an address
    Progress,  // a progress bar
    List,      // rows of text in columns; the control's text names the columns, tab-separated
};

// Style bits, as many as the dialogs use.
enum ControlStyle : std::uint32_t {
    kTabStop = 1u << 0,
    kGroup = 1u << 1,      // begins a group (radio buttons up to the next group)
    kBorder = 1u << 2,
    kAutoHScroll = 1u << 3,
    kLeft = 1u << 4,       // left-aligned text
    kNoPrefix = 1u << 5,   // '&' is shown as it is
    kStaticEdge = 1u << 6, // sunken edge around the control
    // How a control follows a resizable window: its right edge, its bottom
    // edge, or both edges of a side keep their distance to the window's.
    kGrowWidth = 1u << 7,
    kGrowHeight = 1u << 8,
    kStickRight = 1u << 9,
    kStickBottom = 1u << 10,
};

enum WindowStyle : std::uint32_t {
    kPopup = 1u << 0,
    kCaption = 1u << 1,
    kSysMenu = 1u << 2,
    kThickFrame = 1u << 3, // the user may resize the window
    kModalFrame = 1u << 4,
    kAppWindow = 1u << 5,  // shown in the task bar
};

// A rectangle in dialog units.
struct DluRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const DluRect&, const DluRect&) = default;
};

struct ControlTemplate {
    int id = kIdStatic;
    ControlKind kind = ControlKind::Text;
    std::string text; // UTF-8
    DluRect rect;
    std::uint32_t styles = 0;
};

// Initialisation data of a hyperlink control.
struct HyperlinkInit {
    int controlId = kIdStatic;
    std::string address;
    std::string addressPrefix;
    std::string tooltip;
    bool tooltipFromFullText = false;
};

struct DialogTemplate {
    int id = 0;
    std::string caption; // UTF-8
    int width = 0;       // client area in dialog units
    int height = 0;
    std::string fontName;
    int fontPoints = 0;
    std::uint32_t styles = 0;
    std::vector<ControlTemplate> controls; // template order, which is the tab order
    std::vector<HyperlinkInit> hyperlinks;

    const ControlTemplate* Find(int controlId) const;
    // The ids of the radio buttons of the group that `firstId` begins: up to
    // the next control that is no radio button or begins a group.
    std::vector<int> RadioGroup(int firstId) const;
};

// Pixels per four horizontal and per eight vertical dialog units.
struct BaseUnits {
    int x = 0;
    int y = 0;
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Dialog units to pixels, rounded to the nearest pixel.
PixelRect ToPixels(const DluRect& rect, BaseUnits units);

} // namespace corvane::app
