#include "cli/report_text.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/console.h"

namespace corvane::cli {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The code point of the UTF-8 sequence that starts at text[at] and its length
// in bytes; length 0 when no valid sequence starts there.
struct Decoded {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

Decoded DecodeAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1Fu, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0Fu, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07u, smallest = 0x10000;
    } else {
        return {};
    }
    if (text.size() - at < length) return {};
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return {};
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return {};
    return {codePoint, length};
}

void AppendHexEscape(std::string& out, const char* prefix, unsigned value, int digits) {
    out += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xF];
}

// `text` with every byte that is not part of a valid UTF-8 sequence replaced
// by U+FFFD.
std::string WithReplacements(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = DecodeAt(text, at).length;
        if (length == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD
            ++at;
            continue;
        }
        out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

std::string HexBytes(std::string_view text) {
    std::string out;
    out.reserve(2 * text.size());
    for (const char ch : text) AppendHexEscape(out, "", static_cast<unsigned char>(ch), 2);
    return out;
}

} // namespace

bool IsValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = DecodeAt(text, at);
        if (d.length == 0) return false;
        at += d.length;
    }
    return true;
}

void AddText(JsonObject& object, const std::string& name, std::string_view text) {
    if (IsValidUtf8(text)) {
        object[name] = text;
        return;
    }
    object[name] = WithReplacements(text);
    object[name + "_hex"] = HexBytes(text);
}

void AddTextList(JsonObject& object, const std::string& name, const std::vector<std::string>& texts) {
    JsonObject list = JsonObject::array();
    bool allValid = true;
    for (const std::string& text : texts) {
        const bool valid = IsValidUtf8(text);
        list.push_back(valid ? text : WithReplacements(text));
        allValid = allValid && valid;
    }
    object[name] = std::move(list);
    if (allValid) return;
    JsonObject hex = JsonObject::array();
    for (const std::string& text : texts) hex.push_back(HexBytes(text));
    object[name + "_hex"] = std::move(hex);
}

std::string JsonText(const JsonObject& object) {
    // The texts are valid UTF-8 already (AddText); the error handler only
    // keeps a stray one from throwing. dump() writes U+0008 and U+000C as
    // "\b" and "\f" and DEL as it is; the report writes them "\u0008",
    // "\u000c" and "\u007f", as it always has.
    const std::string dumped = object.dump(-1, ' ', false, JsonObject::error_handler_t::replace);
    std::string out;
    out.reserve(dumped.size());
    for (std::size_t at = 0; at < dumped.size(); ++at) {
        const char ch = dumped[at];
        if (ch == '\\') {
            // An escape: a backslash is never the last character of JSON.
            const char escaped = dumped[++at];
            if (escaped == 'b') {
                out += "\\u0008";
            } else if (escaped == 'f') {
                out += "\\u000c";
            } else {
                out += ch;
                out += escaped;
            }
        } else if (ch == '\x7F') {
            out += "\\u007f";
        } else {
            out += ch;
        }
    }
    return out;
}

// A backslash is doubled so that a name holding "\\xNN" reads apart from an
// escaped byte. Windows names hold no backslash and no byte that is not
// UTF-8 (they arrive as UTF-16), and there the backslash separates folders:
// it is shown as it is.
#ifdef _WIN32
constexpr bool kEscapeBackslash = false;
#else
constexpr bool kEscapeBackslash = true;
#endif

std::string DisplayText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = DecodeAt(text, at);
        if (d.length == 0) {
            AppendHexEscape(out, "\\x", static_cast<unsigned char>(text[at]), 2);
            ++at;
            continue;
        }
        const char32_t c = d.codePoint;
        if (c == '\\' && kEscapeBackslash) {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            AppendHexEscape(out, "\\x", c, 2);
        } else if (c >= 0x80 && c <= 0x9F) {
            AppendHexEscape(out, "\\u", c, 4);
        } else {
            out.append(text.substr(at, d.length));
        }
        at += d.length;
    }
    return out;
}

std::string FitToColumns(std::string_view text, std::size_t columns) {
    // A character that takes no column of its own (a combining mark) goes
    // with the one before it: they are kept or cut together.
    struct Character {
        std::size_t offset;
        std::size_t columns;
    };
    std::vector<Character> characters;
    std::size_t total = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = DecodeAt(text, at);
        const std::size_t length = d.length == 0 ? 1 : d.length;
        const std::size_t width = d.length == 0 ? 1 : TerminalColumns(d.codePoint);
        if (width != 0 || characters.empty()) characters.push_back({at, width});
        total += width;
        at += length;
    }
    if (total <= columns) return std::string(text);
    constexpr std::string_view kEllipsis = "...";
    if (columns < kEllipsis.size()) return std::string(kEllipsis.substr(0, columns));
    std::size_t used = kEllipsis.size();
    std::size_t keepFrom = text.size();
    for (auto it = characters.rbegin(); it != characters.rend() && used + it->columns <= columns; ++it) {
        used += it->columns;
        keepFrom = it->offset;
    }
    return std::string(kEllipsis) + std::string(text.substr(keepFrom));
}

int FlushStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    return errno != 0 ? errno : EIO;
}

} // namespace corvane::cli
