// Text for the reports of the command line: file names are byte strings that
// need not be UTF-8 (names from Windows shares are often Latin-1 or GBK), so
// everything printed goes through one of these.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace corvane::cli {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// An object of the --json report (nlohmann-json): its members keep the order
// they are added in.
using JsonObject = nlohmann::ordered_json;

// Adds `"name":"..."` to `object`: `text`, every byte that is not part of a
// valid UTF-8 sequence replaced by U+FFFD; and, only when `text` is not valid
// UTF-8, `"name_hex"` with the raw bytes in lowercase hexadecimal, so that
// names which differ only in such bytes stay distinct and can be recovered
// exactly.
void AddText(JsonObject& object, const std::string& name, std::string_view text);

// Adds `"name":[...]`, the texts as AddText gives them, and, only when one of
// them is not valid UTF-8, `"name_hex":[...]` with every text's raw bytes in
// lowercase hexadecimal, in the same order.
void AddTextList(JsonObject& object, const std::string& name, const std::vector<std::string>& texts);

// `object` as one line of JSON, without the line end: no spaces; in strings
// '"' and '\' escaped, "\n", "\t" and "\r" as such, every other control
// character and DEL as "\u00xx" (lowercase), everything else as it is.
// Always valid UTF-8.
std::string JsonText(const JsonObject& object);

// One line of text for a person: valid UTF-8 is kept as it is; a backslash
// becomes "\\", control characters and bytes that are not UTF-8 "\xNN", C1
// controls "\u00NN". Reversible, always valid UTF-8, never more than one line.
std::string DisplayText(std::string_view text);

// Cuts valid UTF-8 `text` to at most `columns` terminal columns (as
// TerminalColumns counts them), keeping its end: "..." and the last
// characters that fit. Never cuts inside a character, nor between a
// character and the combining marks that follow it.
std::string FitToColumns(std::string_view text, std::size_t columns);

// Flushes standard output. 0 when everything written so far went out; the
// error number otherwise (EIO when the cause is no longer known).
int FlushStandardOutput();

} // namespace corvane::cli
