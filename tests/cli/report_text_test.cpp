#include "cli/report_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "utf8_check.h"

namespace corvane::cli {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// The --json line of one text field, as the report has always written it.
std::string TextLine(const std::string& text) {
    JsonObject line;
    AddText(line, "s", text);
    return JsonText(line);
}

TEST(CliReportText, JsonStringsAreValidUtf8WhateverTheBytes) {
    struct Case {
        std::string text;
        std::string json;
    };
    const std::vector<Case> cases{
        {"call-0001.wav", "\"call-0001.wav\""},
        {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
        {"\n\t\r\x01\x1f\x7f", "\"\\n\\t\\r\\u0001\\u001f\\u007f\""},
        // Where nlohmann-json writes otherwise ("\b", "\f", DEL as it is).
        {std::string("\b\x0b\f\x1b\x7f\0", 6), "\"\\u0008\\u000b\\u000c\\u001b\\u007f\\u0000\""},
        {"\\b\\f\\u0008", "\"\\\\b\\\\f\\\\u0008\""}, // backslashes, not escapes
        {"\xC2\x80\xC2\x9F\xE2\x80\xA8", "\"\xC2\x80\xC2\x9F\xE2\x80\xA8\""}, // C1 controls, U+2028: as they are
        {"中文.wav", "\"中文.wav\""},
        {"\xF0\x9F\x93\x9E", "\"\xF0\x9F\x93\x9E\""},                          // U+1F4DE, four bytes
        {"caf\xE9.wav", "\"caf" + kReplacement + ".wav\""},                    // Latin-1
        {"\xD6\xD0\xCE\xC4", "\"" + kReplacement + kReplacement + kReplacement + kReplacement + "\""}, // GBK
        {"\xC0\xAF", "\"" + kReplacement + kReplacement + "\""},               // overlong '/'
        {"\xED\xA0\x80", "\"" + kReplacement + kReplacement + kReplacement + "\""}, // a surrogate
        {"\xF4\x90\x80\x80", "\"" + kReplacement + kReplacement + kReplacement + kReplacement + "\""}, // > U+10FFFF
        {"\xE4\xB8", "\"" + kReplacement + kReplacement + "\""},               // cut inside a character
        {"\xE4\xB8\x41", "\"" + kReplacement + kReplacement + "A\""},          // ... and followed by ASCII
    };
    for (const Case& c : cases) {
        // Followed by the end of the object, or by "s_hex" when not UTF-8.
        const std::string line = TextLine(c.text);
        const std::string member = "{\"s\":" + c.json;
        EXPECT_EQ(line.substr(0, member.size() + 1), member + (IsValidUtf8(c.text) ? "}" : ",")) << c.text;
        EXPECT_TRUE(testing::IsStrictUtf8(line)) << c.text;
    }
}

TEST(CliReportText, NamesThatAreNotUtf8KeepTheirRawBytesInAHexField) {
    EXPECT_EQ(TextLine("a/b.wav"), "{\"s\":\"a/b.wav\"}");
    EXPECT_EQ(TextLine("caf\xE9.wav"), "{\"s\":\"caf" + kReplacement + ".wav\",\"s_hex\":\"636166e92e776176\"}");
    // The same text, told apart by the raw bytes.
    EXPECT_EQ(TextLine(kReplacement), "{\"s\":\"" + kReplacement + "\"}");
    EXPECT_EQ(TextLine("\xFF"), "{\"s\":\"" + kReplacement + "\",\"s_hex\":\"ff\"}");

    JsonObject lists;
    AddTextList(lists, "valid", {"a.wav", "b.wav"});
    AddTextList(lists, "outputs", {"a.wav", "\xFF" "b\x01"});
    AddTextList(lists, "none", {});
    EXPECT_EQ(JsonText(lists), "{\"valid\":[\"a.wav\",\"b.wav\"],\"outputs\":[\"a.wav\",\"" + kReplacement +
                                   "b\\u0001\"],\"outputs_hex\":[\"612e776176\",\"ff6201\"],\"none\":[]}");
}

TEST(CliReportText, JsonLinesKeepTheirMembersInOrderWithoutSpaces) {
    JsonObject line;
    AddText(line, "source", "z.wav");
    line["status"] = "converted";
    line["input_bytes"] = std::uint64_t{18446744073709551615u};
    line["decoder_warnings"] = std::uint32_t{0};
    line["incomplete"] = false;
    JsonObject inner;
    inner["b"] = true;
    inner["a"] = std::size_t{12};
    line["summary"] = inner;
    EXPECT_EQ(JsonText(line), "{\"source\":\"z.wav\",\"status\":\"converted\",\"input_bytes\":18446744073709551615,"
                              "\"decoder_warnings\":0,\"incomplete\":false,\"summary\":{\"b\":true,\"a\":12}}");
}

TEST(CliReportText, DisplayTextIsOneLineOfValidUtf8AndTellsEveryByte) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases{
        {"/calls/中文 1.wav", "/calls/中文 1.wav"},
#ifdef _WIN32
        {"C:\\calls\\a.wav", "C:\\calls\\a.wav"}, // folders separate as they are
#else
        {"a\\x41", "a\\\\x41"},
#endif
        {"A\nB\x1b[2J", "A\\x0aB\\x1b[2J"},
        {"caf\xE9", "caf\\xe9"},
        {"\xC2\x85", "\\u0085"}, // C1 control NEL
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayText(c.text), c.shown) << c.text;
        EXPECT_TRUE(testing::IsStrictUtf8(DisplayText(c.text))) << c.text;
    }
#ifndef _WIN32
    EXPECT_NE(DisplayText("caf\xE9"), DisplayText("caf\\xe9"));
#endif
}

TEST(CliReportText, LongNamesAreCutAtCharacterBoundariesKeepingTheirEnd) {
    std::string chinese = "子目录/";
    for (int i = 0; i < 30; ++i) chinese += "录音";
    chinese += "结尾.wav";
    struct Case {
        std::string text;
        std::size_t columns;
        std::string fitted;
    };
    const std::vector<Case> cases{
        {"short.wav", 40, "short.wav"},
        {std::string(50, 'a') + ".wav", 20, "..." + std::string(13, 'a') + ".wav"},
        {"中文中文.wav", 12, "中文中文.wav"}, // exactly 12 columns
        {"中文中文.wav", 11, "...中文.wav"},  // two wide characters give way to "..."
        {"中文中文.wav", 10, "...文.wav"},   // 9 columns: no half of a character
    };
    for (const Case& c : cases) EXPECT_EQ(FitToColumns(c.text, c.columns), c.fitted) << c.text;
    const std::string fitted = FitToColumns(chinese, 40);
    EXPECT_TRUE(testing::IsStrictUtf8(fitted)) << fitted;
    EXPECT_TRUE(fitted.starts_with("...")) << fitted;
    EXPECT_TRUE(fitted.ends_with("录音结尾.wav")) << fitted;
    EXPECT_LE(fitted.size(), 3u + 40u / 2 * 3) << fitted;
#ifndef _WIN32
    // A combining mark takes no column and stays with its letter.
    std::string accented;
    for (int i = 0; i < 10; ++i) accented += "e\xCC\x81"; // e, U+0301
    EXPECT_EQ(FitToColumns(accented, 10), accented);
    EXPECT_EQ(FitToColumns(accented, 6), "...e\xCC\x81" "e\xCC\x81" "e\xCC\x81");
#endif
}

} // namespace
} // namespace corvane::cli
