// What a run for speech analytics shows on the command line: split outputs
// named by role with their channels in the --json report, bad names as bad
// usage, and the recording's texts in the report.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "fixtures.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Bytes;
using testing::BuildRecording;
using testing::Cli;
using testing::FilesBelow;
using testing::Quote;
using testing::TempFolder;
using testing::WriteFile;

// The per-file objects of a --json run, by the source's file name.
std::map<std::string, json> Lines(const std::string& out) {
    std::map<std::string, json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        json object = json::parse(line);
        if (object.contains("summary")) continue;
        lines[fs::path(object.at("source").get<std::string>()).filename().string()] = object;
    }
    return lines;
}

// Named split outputs, their channels in the report; a one-channel
// recording whose name a named channel takes loses it to the later one as
// numbered channels would; an update run finds the pair up to date and
// puts a removed one back.
TEST(CliAnalytics, ChannelNamesNameTheSplitOutputsAndTheReportGivesTheirChannels) {
    TempFolder dir;
    WriteFile(dir / "src" / "a" / "call-agent.wav", BuildRecording(0x0083, 1, 2, 1));
    WriteFile(dir / "src" / "b" / "call.wav", BuildRecording(0xA100, 2, 2, 2));
    WriteFile(dir / "src" / "b" / "memo.wav", BuildRecording(0x0083, 1, 2, 3));
    const fs::path out = dir / "out";
    const std::string args = "--split-channels --channel-names agent,customer " + Quote(dir / "src") + " " + Quote(out);
    const auto run = Cli("--json " + args);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(FilesBelow(out), (std::vector<std::string>{"call-agent.wav", "call-customer.wav", "memo.wav"}));
    auto lines = Lines(run.out);
    EXPECT_EQ(lines["call.wav"].at("output_channels"),
              json::parse(R"([{"channel":1,"name":"agent"},{"channel":2,"name":"customer"}])"));
    EXPECT_EQ(lines["call.wav"].at("outputs"),
              (json{(out / "call-agent.wav").string(), (out / "call-customer.wav").string()}));
    EXPECT_EQ(lines["memo.wav"].at("output_channels"), json::parse(R"([{"channel":null,"name":null}])"));
    EXPECT_EQ(lines["call-agent.wav"].at("status"), "failed");
    EXPECT_EQ(lines["call-agent.wav"].at("reason"),
              "same output as " + (dir / "src" / "b" / "call.wav").string() +
                  ": only the last is kept (use --mirror to keep both)");

    const auto update = Cli("-u -v " + args);
    EXPECT_NE(update.out.find((dir / "src" / "b" / "call.wav").string() + ": up-to-date -> " +
                              (out / "call-agent.wav").string() + ", " + (out / "call-customer.wav").string()),
              std::string::npos)
        << update.out;
    const Bytes customer = testing::ReadFile(out / "call-customer.wav");
    fs::remove(out / "call-customer.wav");
    const auto redone = Cli("-u --json " + args);
    EXPECT_EQ(Lines(redone.out)["call.wav"].at("status"), "converted") << redone.out;
    EXPECT_EQ(testing::ReadFile(out / "call-customer.wav"), customer);

    // Bad names are bad usage (the messages: CliOptions), before anything is read.
    const auto bad = Cli("--split-channels --channel-names agent,Agent " + Quote(dir / "src") + " " + Quote(dir / "x"));
    EXPECT_EQ(bad.status, 2);
    EXPECT_FALSE(fs::exists(dir / "x"));
}

// The report gives the recording's texts, one that is not UTF-8 with its
// bytes in hexadecimal; a recording without texts has no "metadata".
TEST(CliAnalytics, TheReportGivesTheRecordingsTexts) {
    TempFolder dir;
    Bytes info{'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 4, 0, 0, 0, 'C', 'a', 'l', 0,
               'I', 'A', 'R', 'T', 3, 0, 0, 0, 0xD6, 0xD0, 0, 0};
    const Bytes recording = testing::BuildRiff(
        {{"fmt ", testing::FormatPayload(0x0083, 1, 10, 1)}, {"LIST", info}, {"data", testing::RandomBytes(200, 4)}});
    WriteFile(dir / "src" / "texts.wav", recording);
    WriteFile(dir / "src" / "plain.wav", BuildRecording(0x0083, 1, 2, 5));
    for (const char* options : {"", "--no-metadata "}) {
        const auto run = Cli(std::string("--json ") + options + Quote(dir / "src") + " " + Quote(dir / "out"));
        ASSERT_EQ(run.status, 0) << run.out;
        auto lines = Lines(run.out);
        EXPECT_EQ(lines["texts.wav"].at("metadata"),
                  json::parse("{\"info\":{\"INAM\":\"Cal\",\"IART\":\"\xEF\xBF\xBD\xEF\xBF\xBD\",\"IART_hex\":\"d6d0\"}}"));
        EXPECT_FALSE(lines["plain.wav"].contains("metadata"));
    }
}

} // namespace
} // namespace corvane::cli
