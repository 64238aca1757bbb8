#include "cli/report_text.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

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

// Ranges of code points a terminal shows two columns wide (East Asian Wide
// and Fullwidth, the common blocks).
constexpr std::array<std::pair<char32_t, char32_t>, 10> kWideRanges{{
    {0x1100, 0x115F},   // Hangul Jamo initials
    {0x2E80, 0x303E},   // CJK radicals, punctuation
    {0x3041, 0x33FF},   // kana, CJK compatibility
    {0x3400, 0x4DBF},   // CJK extension A
    {0x4E00, 0x9FFF},   // CJK unified ideographs
    {0xA000, 0xA4CF},   // Yi
    {0xAC00, 0xD7A3},   // Hangul syllables
    {0xF900, 0xFAFF},   // CJK compatibility ideographs
    {0xFF00, 0xFF60},   // fullwidth forms
    {0x20000, 0x3FFFD}, // CJK extensions B and later
}};

std::size_t Columns(char32_t codePoint) {
    for (const auto& [first, last] : kWideRanges) {
        if (codePoint >= first && codePoint <= last) return 2;
    }
    return 1;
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

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = DecodeAt(text, at);
        if (d.length == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD
            ++at;
            continue;
        }
        const char32_t c = d.codePoint;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            AppendHexEscape(out, "\\u", c, 4);
        } else {
            out.append(text.substr(at, d.length));
        }
        at += d.length;
    }
    return out + "\"";
}

std::string JsonField(std::string_view name, std::string_view text) {
    std::string out = JsonString(name) + ":" + JsonString(text);
    if (!IsValidUtf8(text)) {
        out += ',';
        out += JsonString(std::string(name) + "_hex");
        out += ":\"";
        for (const char ch : text) AppendHexEscape(out, "", static_cast<unsigned char>(ch), 2);
        out += '"';
    }
    return out;
}

std::string JsonListField(std::string_view name, const std::vector<std::string>& texts) {
    std::string out = JsonString(name) + ":[";
    bool allValid = true;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i != 0) out += ',';
        out += JsonString(texts[i]);
        allValid = allValid && IsValidUtf8(texts[i]);
    }
    out += ']';
    if (allValid) return out;
    out += ',' + JsonString(std::string(name) + "_hex") + ":[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i != 0) out += ',';
        out += '"';
        for (const char ch : texts[i]) AppendHexEscape(out, "", static_cast<unsigned char>(ch), 2);
        out += '"';
    }
    return out + "]";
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
    struct Character {
        std::size_t offset;
        std::size_t columns;
    };
    std::vector<Character> characters;
    std::size_t total = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = DecodeAt(text, at);
        const std::size_t length = d.length == 0 ? 1 : d.length;
        characters.push_back({at, Columns(d.codePoint)});
        total += characters.back().columns;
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
