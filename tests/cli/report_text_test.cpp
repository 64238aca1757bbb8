#include "cli/report_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utf8_check.h"

namespace corvane::cli {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD

TEST(CliReportText, JsonStringsAreValidUtf8WhateverTheBytes) {
    struct Case {
        std::string text;
        std::string json;
    };
    const std::vector<Case> cases{
        {"call-0001.wav", "\"call-0001.wav\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\t\r\x01\x1f\x7f", "\"\\n\\t\\r\\u0001\\u001f\\u007f\""},
        {"中文.wav", "\"中文.wav\""},
        {"\xF0\x9F\x93\x9E", "\"\xF0\x9F\x93\x9E\""},                          // U+1F4DE, four bytes
        {"caf\xE9.wav", "\"caf" + kReplacement + ".wav\""},                    // Latin-1
        {"\xD6\xD0\xCE\xC4", "\"" + kReplacement + kReplacement + kReplacement + kReplacement + "\""}, // GBK
        {"\xC0\xAF", "\"" + kReplacement + kReplacement + "\""},               // overlong '/'
        {"\xED\xA0\x80", "\"" + kReplacement + kReplacement + kReplacement + "\""}, // a surrogate
        {"\xF4\x90\x80\x80", "\"" + kReplacement + kReplacement + kReplacement + kReplacement + "\""}, // > U+10FFFF
        {"\xE4\xB8", "\"" + kReplacement + kReplacement + "\""},               // cut inside a character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonString(c.text), c.json) << c.text;
        EXPECT_TRUE(testing::IsStrictUtf8(JsonString(c.text))) << c.text;
    }
}

TEST(CliReportText, NamesThatAreNotUtf8KeepTheirRawBytesInAHexField) {
    EXPECT_EQ(JsonField("source", "a/b.wav"), "\"source\":\"a/b.wav\"");
    EXPECT_EQ(JsonField("source", "caf\xE9.wav"),
              "\"source\":\"caf" + kReplacement + ".wav\",\"source_hex\":\"636166e92e776176\"");
    // The same text, told apart by the raw bytes.
    EXPECT_EQ(JsonField("source", kReplacement), "\"source\":\"" + kReplacement + "\"");
    EXPECT_EQ(JsonField("source", "\xFF"), "\"source\":\"" + kReplacement + "\",\"source_hex\":\"ff\"");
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
}

} // namespace
} // namespace corvane::cli
