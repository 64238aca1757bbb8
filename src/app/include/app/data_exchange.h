// Data exchange between a dialog's controls and its members, one direction at
// a time: to the controls when the window is initialised, from the controls
// when the dialog asks for it.
#pragma once

#include <filesystem>
#include <string>

#include "app/dialog_window.h"

namespace corvane::app {

struct DataExchange {
    DialogWindow& window;
    bool saveAndValidate; // true: controls to members
};

// An edit's text and a path (UTF-8 in the controls).
void ExchangeText(const DataExchange& dx, int id, std::filesystem::path& value);
// A check box's state.
void ExchangeCheck(const DataExchange& dx, int id, bool& value);
// The index of the checked button of the radio group that `firstId` begins,
// -1 when none is checked.
void ExchangeRadio(const DataExchange& dx, int firstId, int& index);

std::filesystem::path PathFromUtf8(const std::string& text);
std::string Utf8FromPath(const std::filesystem::path& path);

} // namespace corvane::app
