/*
 * Looks up controls in a dialog template and converts dialog units to pixels. Both lookups scan
 * the controls in template order, and RadioGroup depends on that order to find where a group ends.
 */
#include "app/dialog_template.h"

#include <algorithm>

namespace corvane::app {

const ControlTemplate* DialogTemplate::Find(int controlId) const {
    if (controlId == kIdStatic) return nullptr;
    const auto it = std::find_if(controls.begin(), controls.end(),
                                 [&](const ControlTemplate& c) { return c.id == controlId; });
    // The pointer refers into `controls` and is valid only until that vector changes.
    return it == controls.end() ? nullptr : &*it;
}

std::vector<int> DialogTemplate::RadioGroup(int firstId) const {
    std::vector<int> group;
    const auto first = std::find_if(controls.begin(), controls.end(), [&](const ControlTemplate& c) {
        return c.id == firstId && c.kind == ControlKind::AutoRadioButton;
    });
    if (first == controls.end()) return group;
    group.push_back(first->id);
    for (auto it = std::next(first); it != controls.end(); ++it) {
        if (it->kind != ControlKind::AutoRadioButton || (it->styles & kGroup) != 0) break;
        group.push_back(it->id);
    }
    return group;
}

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    // Division truncates toward zero, so the half takes the product's sign: 5 * 7 / 4 gives (35 +
    // 2) / 4 = 9, and -5 * 7 / 4 gives -9.
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

} // namespace

PixelRect ToPixels(const DluRect& rect, BaseUnits units) {
    return {MulDiv(rect.x, units.x, 4), MulDiv(rect.y, units.y, 8), MulDiv(rect.width, units.x, 4),
            MulDiv(rect.height, units.y, 8)};
}

} // namespace corvane::app
