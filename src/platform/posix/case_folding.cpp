#include "platform/folder_traits.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace corvane::platform {

namespace {

// The C locale with UTF-8 characters: Unicode's own case mapping, whatever
// the process's locale. Made once, never changed.
locale_t UnicodeLocale() {
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

// The length of the UTF-8 sequence at `at` and its code point, or 0 when
// no well-formed sequence starts there.
std::size_t Decode(const std::string& text, std::size_t at, char32_t& point) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
        point = (point << 6) | (byte(at + i) & 0x3Fu);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return length;
}

void Encode(char32_t point, std::string& out) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

} // namespace

std::string CaseFoldedName(const std::filesystem::path& path) {
    const std::string& text = path.native();
    const locale_t locale = UnicodeLocale();
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t point = 0;
        const std::size_t length = Decode(text, at, point);
        if (length == 0) {
            folded.push_back(text[at++]); // not UTF-8: the byte as it is
            continue;
        }
        // Windows maps UTF-16 units one by one: only the basic plane's
        // characters, each to one of the basic plane.
        char32_t upper = point;
        if (point <= 0xFFFF) {
            if (locale != static_cast<locale_t>(nullptr)) {
                const auto mapped = static_cast<char32_t>(::towupper_l(static_cast<wint_t>(point), locale));
                if (mapped <= 0xFFFF && !(mapped >= 0xD800 && mapped <= 0xDFFF)) upper = mapped;
            } else if (point >= 'a' && point <= 'z') {
                upper = point - 'a' + 'A';
            }
        }
        if (upper == point) {
            folded.append(text, at, length);
        } else {
            Encode(upper, folded);
        }
        at += length;
    }
    return folded;
}

} // namespace corvane::platform
