/*
 * Moves one value between a control and a dialog member. The saveAndValidate flag picks the
 * direction: true overwrites the member, false overwrites the control. Paths go through the UTF-8
 * converters on the way.
 */
#include "app/data_exchange.h"

namespace corvane::app {

std::filesystem::path PathFromUtf8(const std::string& text) {
    // The char8_t string makes the path constructor read the bytes as UTF-8; plain char would be
    // taken in the platform's native encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

void ExchangeText(const DataExchange& dx, int id, std::filesystem::path& value) {
    if (dx.saveAndValidate) {
        value = PathFromUtf8(dx.window.ControlText(id));
    } else {
        dx.window.SetControlText(id, Utf8FromPath(value));
    }
}

void ExchangeCheck(const DataExchange& dx, int id, bool& value) {
    if (dx.saveAndValidate) {
        value = dx.window.IsChecked(id);
    } else {
        dx.window.SetChecked(id, value);
    }
}

void ExchangeRadio(const DataExchange& dx, int firstId, int& index) {
    if (dx.saveAndValidate) {
        index = dx.window.RadioIndex(firstId);
    } else {
        dx.window.SetRadioIndex(firstId, index);
    }
}

} // namespace corvane::app
