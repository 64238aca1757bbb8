// Text for the reports of the command line: file names are byte strings that
// need not be UTF-8 (names from Windows shares are often Latin-1 or GBK), so
// everything printed goes through one of these.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::cli {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// A JSON string literal, quotes included: '"', '\' and control characters are
// escaped, every byte that is not part of a valid UTF-8 sequence becomes
// U+FFFD. The result is always valid UTF-8.
std::string JsonString(std::string_view text);

// `"name":"..."` and, only when `text` is not valid UTF-8, `,"name_hex":"..."`
// with the raw bytes in lowercase hexadecimal, so that names which differ only
// in such bytes stay distinct and can be recovered exactly.
std::string JsonField(std::string_view name, std::string_view text);

// `"name":[...]`, the texts as JsonString makes them, and, only when one of
// them is not valid UTF-8, `,"name_hex":[...]` with every text's raw bytes
// in lowercase hexadecimal, in the same order.
std::string JsonListField(std::string_view name, const std::vector<std::string>& texts);

// One line of text for a person: valid UTF-8 is kept as it is; a backslash
// becomes "\\", control characters and bytes that are not UTF-8 "\xNN", C1
// controls "\u00NN". Reversible, always valid UTF-8, never more than one line.
std::string DisplayText(std::string_view text);

// Cuts valid UTF-8 `text` to at most `columns` terminal columns (wide East
// Asian characters count two), keeping its end: "..." and the last characters
// that fit. Never cuts inside a character.
std::string FitToColumns(std::string_view text, std::size_t columns);

// Flushes standard output. 0 when everything written so far went out; the
// error number otherwise (EIO when the cause is no longer known).
int FlushStandardOutput();

} // namespace corvane::cli
