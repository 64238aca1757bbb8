// Checks of the command line's report text that do not trust its own code: a
// strict UTF-8 validator written from the Unicode table of well-formed byte
// sequences, and a strict reader of one JSON object per line.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::testing {

// Well-formed UTF-8 after the Unicode Standard's table 3-7.
inline bool IsStrictUtf8(std::string_view text) {
    // Only the second byte has limits that depend on the lead byte, so the bytes after it need
    // just a count.
    struct Row {
        unsigned char lead_lo, lead_hi, second_lo, second_hi;
        int trailing; // continuation bytes after the second, each 80..BF
    };
    // Bytes that may not start a character match no row: 80..BF, C0, C1 and F5..FF. The narrowed
    // second bytes shut out overlong forms (after E0 and F0), surrogates (after ED) and code
    // points above U+10FFFF (after F4). ED A0 80, for example, finds its row but fails because A0
    // is above 9F.
    constexpr Row kRows[] = {
        {0xC2, 0xDF, 0x80, 0xBF, 0}, {0xE0, 0xE0, 0xA0, 0xBF, 1}, {0xE1, 0xEC, 0x80, 0xBF, 1},
        {0xED, 0xED, 0x80, 0x9F, 1}, {0xEE, 0xEF, 0x80, 0xBF, 1}, {0xF0, 0xF0, 0x90, 0xBF, 2},
        {0xF1, 0xF3, 0x80, 0xBF, 2}, {0xF4, 0xF4, 0x80, 0x8F, 2},
    };
    std::size_t i = 0;
    // A plain char may be signed, and bytes from 80 up would then compare as negative numbers.
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    while (i < text.size()) {
        if (byte(i) < 0x80) {
            ++i;
            continue;
        }
        const Row* row = nullptr;
        for (const Row& r : kRows) {
            if (byte(i) >= r.lead_lo && byte(i) <= r.lead_hi) row = &r;
        }
        // The length is checked before any later byte is read. When the text ends in E4 B8, i + 3
        // is one past its size, so the cut character is refused.
        if (row == nullptr || i + 2 + row->trailing > text.size()) return false;
        if (byte(i + 1) < row->second_lo || byte(i + 1) > row->second_hi) return false;
        for (int t = 0; t < row->trailing; ++t) {
            if (byte(i + 2 + t) < 0x80 || byte(i + 2 + t) > 0xBF) return false;
        }
        i += 2 + row->trailing;
    }
    return true;
}

// Reads one JSON object strictly (RFC 8259: no raw control characters in
// strings, no lone surrogates in \u escapes). Returns its string members
// (decoded to UTF-8) and the text of its other members; nested objects are
// checked and kept as text; an array of strings becomes its decoded strings,
// each ended by a NUL byte (which no file name holds), an array of numbers or
// objects their texts, each ended the same way. nullopt when the line
// is not such an object.
class JsonObjectReader {
public:
    // After the object only blanks may follow, so a second object or other text behind it gives
    // nullopt. The map sorts by key, so the order of the members in the line is lost.
    static std::optional<std::map<std::string, std::string>> Read(std::string_view line) {
        JsonObjectReader reader(line);
        std::map<std::string, std::string> members;
        if (!reader.Object(&members)) return std::nullopt;
        reader.Space();
        if (reader.at_ != line.size()) return std::nullopt;
        return members;
    }

private:
    explicit JsonObjectReader(std::string_view text) : text_(text) {}

    // A line break is not skipped, so one within or after the object makes the read fail. Callers
    // pass the line without its newline.
    void Space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
    }
    // When c is not next, the blanks are consumed but the other character stays, so a caller can
    // try one alternative after another.
    bool Take(char c) {
        Space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    bool Object(std::map<std::string, std::string>* members) {
        if (!Take('{')) return false;
        if (Take('}')) return true;
        do {
            std::string key, value;
            Space();
            if (!String(key) || !Take(':')) return false;
            Space();
            const std::size_t start = at_;
            if (at_ < text_.size() && text_[at_] == '"') {
                if (!String(value)) return false;
            } else if (at_ < text_.size() && text_[at_] == '{') {
                if (!Object(nullptr)) return false;
                value = std::string(text_.substr(start, at_ - start));
            } else if (Take('[')) {
                if (!Take(']')) {
                    do {
                        Space();
                        std::string element;
                        if (at_ < text_.size() && text_[at_] == '{') {
                            // An array of objects (the levels): checked, kept as text.
                            const std::size_t element_start = at_;
                            if (!Object(nullptr)) return false;
                            element = std::string(text_.substr(element_start, at_ - element_start));
                        } else if (at_ < text_.size() && text_[at_] != '"') {
                            const std::size_t element_start = at_;
                            while (at_ < text_.size() && std::string_view("-+.0123456789eE").find(text_[at_]) !=
                                                             std::string_view::npos) {
                                ++at_;
                            }
                            element = std::string(text_.substr(element_start, at_ - element_start));
                            if (element.empty()) return false;
                        } else if (!String(element)) {
                            return false;
                        }
                        value += element + '\0';
                    } while (Take(','));
                    if (!Take(']')) return false;
                }
            } else {
                while (at_ < text_.size() && std::string_view("-+.0123456789eEtruefalsn").find(text_[at_]) !=
                                                 std::string_view::npos) {
                    ++at_;
                }
                value = std::string(text_.substr(start, at_ - start));
                if (value.empty()) return false;
            }
            if (members != nullptr && !members->emplace(key, value).second) return false; // duplicate member
        } while (Take(','));
        return Take('}');
    }

    bool Hex4(std::uint32_t& value) {
        if (at_ + 4 > text_.size()) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            // Setting bit 0x20 turns A..F into a..f and leaves 0..9 as they are.
            const auto digit = std::string_view("0123456789abcdef").find(static_cast<char>(c | 0x20));
            if (digit == std::string_view::npos) return false;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    // Expects a code point up to U+10FFFF that is no surrogate, which String ensures before the
    // call. U+00E9 takes two bytes: C0 | 3 = C3 and 80 | 29 = A9.
    static void PutUtf8(std::string& out, std::uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    // Appends to out without clearing it, and skips no blanks first, so callers do both. Bytes
    // from 80 up are copied unchecked; IsStrictUtf8 is the check for those.
    bool String(std::string& out) {
        if (at_ >= text_.size() || text_[at_] != '"') return false;
        ++at_;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return false;
            const char e = text_[at_++];
            // The two strings run in parallel: the character at place k of the first stands for
            // the one at place k of the second. Both must change together.
            const std::string_view simple = "\"\\/bfnrt";
            const std::string_view meaning = "\"\\/\b\f\n\r\t";
            if (const auto k = simple.find(e); k != std::string_view::npos) {
                out += meaning[k];
            } else if (e == 'u') {
                std::uint32_t c1 = 0;
                if (!Hex4(c1)) return false;
                // A low surrogate is valid only as the second half of a pair, which is read below.
                if (c1 >= 0xDC00 && c1 <= 0xDFFF) return false;
                if (c1 >= 0xD800 && c1 <= 0xDBFF) {
                    std::uint32_t c2 = 0;
                    if (at_ + 2 > text_.size() || text_[at_] != '\\' || text_[at_ + 1] != 'u') return false;
                    at_ += 2;
                    if (!Hex4(c2) || c2 < 0xDC00 || c2 > 0xDFFF) return false;
                    // Each half carries ten bits. D83D DCDE gives 10000 + (3D << 10) + DE = 1F4DE.
                    c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
                }
                PutUtf8(out, c1);
            } else {
                return false;
            }
        }
        return false;
    }

    std::string_view text_;
    // The next unread byte, shared by all the methods. It only moves forward, so a failed read
    // cannot be resumed.
    std::size_t at_ = 0;
};

} // namespace corvane::testing
