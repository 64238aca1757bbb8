#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::cli {
namespace {

using convert::OutputEncoding;

std::variant<CommandLine, UsageError> ParseLine(const std::vector<std::string>& words) {
    // These views point into the strings of words, which outlive the call to ParseCommandLine but
    // not necessarily its result.
    const std::vector<std::string_view> args(words.begin(), words.end());
    return ParseCommandLine(args);
}

std::string Joined(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& w : words) line += w + " ";
    return line;
}

TEST(CliOptions, EveryOptionKeepsItsMeaningInEveryWrittenForm) {
    struct Case {
        std::vector<std::string> args;
        bool mirror, mono, quiet, verbose, json;
        OutputEncoding encoding;
        unsigned jobs;
        // An empty optional means the option was not given, which differs from "-", a value that
        // is passed on as written.
        std::optional<std::string> filesFrom;
        std::string source, target;
    };
    const auto pcm = OutputEncoding::Pcm16;
    // A short option that takes a value uses up the rest of its cluster: -rmj3 is -r, -m and -j
    // with 3. When an option is repeated the last one wins, so --jobs=3 -j 4 gives 4. A lone - is
    // a positional argument, and after -- even -r and --json are taken as SOURCE and TARGET. Jobs
    // is 0 when no count was given.
    const std::vector<Case> cases{
        {{"s", "t"}, false, false, false, false, false, pcm, 0, {}, "s", "t"},
        {{"-rm", "s", "t"}, true, true, false, false, false, pcm, 0, {}, "s", "t"},
        {{"-rmq", "s", "t"}, true, true, true, false, false, pcm, 0, {}, "s", "t"},
        {{"s", "--mirror", "t", "--mono", "-v"}, true, true, false, true, false, pcm, 0, {}, "s", "t"},
        {{"-j2", "-ealaw", "s", "t"}, false, false, false, false, false, OutputEncoding::ALaw, 2, {}, "s", "t"},
        {{"-rmj3", "s", "t"}, true, true, false, false, false, pcm, 3, {}, "s", "t"},
        {{"--jobs=3", "-j", "4", "--encoding", "ulaw", "s", "t"}, false, false, false, false, false,
         OutputEncoding::MuLaw, 4, {}, "s", "t"},
        {{"--encoding=pcm", "-e", "alaw", "--json", "s", "t"}, false, false, false, false, true, OutputEncoding::ALaw,
         0, {}, "s", "t"},
        {{"--files-from", "-", "-q", "s", "t"}, false, false, true, false, false, pcm, 0, "-", "s", "t"},
        {{"--files-from=list.txt", "s", "t"}, false, false, false, false, false, pcm, 0, "list.txt", "s", "t"},
        {{"-", "t"}, false, false, false, false, false, pcm, 0, {}, "-", "t"},
        {{"-m", "--", "-r", "--json"}, false, true, false, false, false, pcm, 0, {}, "-r", "--json"},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseLine(c.args);
        const auto* line = std::get_if<CommandLine>(&parsed);
        // The streamed text is evaluated only when the assertion fails. That matters because
        // std::get<UsageError> would throw on a line that parsed well.
        ASSERT_NE(line, nullptr) << Joined(c.args) << ": " << std::get<UsageError>(parsed).message;
        EXPECT_EQ(line->action, Action::Convert) << Joined(c.args);
        const ConvertOptions& o = line->convert;
        EXPECT_EQ(o.settings.mirrorSubfolders, c.mirror) << Joined(c.args);
        EXPECT_EQ(o.settings.monoOutput, c.mono) << Joined(c.args);
        EXPECT_EQ(o.quiet, c.quiet) << Joined(c.args);
        EXPECT_EQ(o.verbose, c.verbose) << Joined(c.args);
        EXPECT_EQ(o.json, c.json) << Joined(c.args);
        EXPECT_EQ(o.settings.encoding, c.encoding) << Joined(c.args);
        EXPECT_EQ(o.jobs, c.jobs) << Joined(c.args);
        EXPECT_EQ(o.filesFrom, c.filesFrom) << Joined(c.args);
        EXPECT_EQ(o.source, c.source) << Joined(c.args);
        EXPECT_EQ(o.target, c.target) << Joined(c.args);
    }
}

TEST(CliOptions, UpdateKeepTimeAndSplitChannelsInEveryWrittenForm) {
    struct Case {
        std::vector<std::string> args;
        bool update, keepTime;
        // Defaults to false so that rows without --split-channels can leave it out.
        bool split = false;
    };
    // Keeping the time is on unless --no-keep-time turns it off, so the plain line expects true in
    // the second column. Giving -u and --update together is no error.
    const std::vector<Case> cases{
        {{"s", "t"}, false, true},
        {{"-u", "s", "t"}, true, true},
        {{"-rmu", "s", "t"}, true, true},
        {{"-u", "--update", "s", "t"}, true, true},
        {{"s", "t", "--no-keep-time"}, false, false},
        {{"-ru", "--split-channels", "s", "t"}, true, true, true},
        {{"s", "t", "--split-channels", "--no-keep-time"}, false, false, true},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseLine(c.args);
        const auto* line = std::get_if<CommandLine>(&parsed);
        ASSERT_NE(line, nullptr) << Joined(c.args);
        EXPECT_EQ(line->convert.settings.update, c.update) << Joined(c.args);
        EXPECT_EQ(line->convert.settings.keepTime, c.keepTime) << Joined(c.args);
        EXPECT_EQ(line->convert.settings.splitChannels, c.split) << Joined(c.args);
    }
    EXPECT_TRUE(std::holds_alternative<UsageError>(ParseLine({"--no-keep-time=yes", "s", "t"})));
}

// The options of a nightly run: exclusions (every one given, in order),
// the settle time and the dry run; -f and -e are remembered as given.
TEST(CliOptions, NightlyRunOptionsInEveryWrittenForm) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> excludes, excludeFrom;
        unsigned long long minAge;
        bool dryRun, formatGiven, encodingGiven;
    };
    const std::vector<Case> cases{
        {{"s", "t"}, {}, {}, 0, false, false, false},
        {{"--exclude", "a/**", "--exclude=*.tmp.wav", "s", "t", "--exclude", "b"}, {"a/**", "*.tmp.wav", "b"}, {}, 0,
         false, false, false},
        {{"--exclude-from", "one", "--exclude-from=-", "s", "t"}, {}, {"one", "-"}, 0, false, false, false},
        {{"--min-age", "300", "-n", "s", "t"}, {}, {}, 300, true, false, false},
        {{"-rnu", "--min-age=0", "s", "t"}, {}, {}, 0, true, false, false},
        {{"--dry-run", "-f", "wav", "s", "t"}, {}, {}, 0, true, true, false},
        {{"-e", "alaw", "s", "t"}, {}, {}, 0, false, false, true},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseLine(c.args);
        const auto* line = std::get_if<CommandLine>(&parsed);
        ASSERT_NE(line, nullptr) << Joined(c.args) << ": " << std::get<UsageError>(parsed).message;
        const ConvertOptions& o = line->convert;
        EXPECT_EQ(o.excludes, c.excludes) << Joined(c.args);
        EXPECT_EQ(o.excludeFrom, c.excludeFrom) << Joined(c.args);
        EXPECT_EQ(o.minAgeSeconds, c.minAge) << Joined(c.args);
        EXPECT_EQ(o.settings.dryRun, c.dryRun) << Joined(c.args);
        EXPECT_EQ(o.formatGiven, c.formatGiven) << Joined(c.args);
        EXPECT_EQ(o.encodingGiven, c.encodingGiven) << Joined(c.args);
    }
}

// decode takes the codec in the spellings people use for it.
TEST(CliOptions, DecodeTakesTheObviousSpellingsOfItsCodecs) {
    const std::vector<std::pair<std::string, Codec>> cases{
        {"g729a", Codec::G729A}, {"g729", Codec::G729A}, {"G729A", Codec::G729A}, {"G729", Codec::G729A},
        {"g7231", Codec::G7231}, {"g723", Codec::G7231}, {"G723.1", Codec::G7231}, {"G7231", Codec::G7231},
    };
    for (const auto& [name, codec] : cases) {
        const auto parsed = ParseLine({"decode", "--codec", name, "in", "out"});
        const auto* line = std::get_if<CommandLine>(&parsed);
        ASSERT_NE(line, nullptr) << name;
        EXPECT_EQ(line->decode.codec, codec) << name;
    }
}

TEST(CliOptions, BadUsageNamesWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
        Action help = Action::ConvertHelp;
    };
    const std::vector<Case> cases{
        {{"--mono=no", "s", "t"}, "option --mono takes no value ('--mono=no')"},
        {{"--json=false", "s", "t"}, "option --json takes no value ('--json=false')"},
        {{"s", "t", "--mirror="}, "option --mirror takes no value ('--mirror=')"},
        {{"s", "t", "-j"}, "option --jobs needs a value"},
        {{"--files-from"}, "option --files-from needs a value"},
        {{"-j0", "s", "t"}, "--jobs needs a number from 1 to 1024, not '0'"},
        {{"--jobs", "2x", "s", "t"}, "--jobs needs a number from 1 to 1024, not '2x'"},
        {{"-j", "1025", "s", "t"}, "--jobs needs a number from 1 to 1024, not '1025'"},
        {{"-emp3", "s", "t"}, "unknown encoding 'mp3' (pcm, alaw or ulaw)"},
        {{"--split-channels=1", "s", "t"}, "option --split-channels takes no value ('--split-channels=1')"},
        {{"-rm", "--split-channels", "s", "t"},
         "--mono and --split-channels cannot be used together (one mixes the two channels into one file, the other "
         "writes each to a file of its own)"},
        {{"-u", "--no-keep-time", "s", "t"},
         "--update and --no-keep-time cannot be used together (update runs recognise outputs by the modification "
         "time they keep from their recording)"},
        {{"--channel-names", "agent,customer", "s", "t"},
         "--channel-names names the outputs of --split-channels, which is not given"},
        {{"--split-channels", "--channel-names", "agent", "s", "t"},
         "--channel-names agent: two channel names are needed (first channel, second channel), not 1"},
        {{"--split-channels", "--channel-names=a/b,c", "s", "t"},
         "--channel-names a/b,c: the channel name 'a/b' holds a path separator"},
        {{"--split-channels", "--channel-names=Agent,agent", "s", "t"},
         "--channel-names Agent,agent: the two channel names 'Agent' and 'agent' are the same (also where case does "
         "not count)"},
        {{"--split-channels", "--channel-names=agent,", "s", "t"}, "--channel-names agent,: a channel name is empty"},
        {{"--no-metadata=1", "s", "t"}, "option --no-metadata takes no value ('--no-metadata=1')"},
        {{"--bogus=1", "s", "t"}, "unknown option '--bogus'"},
        {{"-rxm", "s", "t"}, "unknown option '-x' in '-rxm'"},
        {{"-m1", "s", "t"}, "unknown option '-1' in '-m1'"},
        {{}, "missing SOURCE and TARGET"},
        {{"s"}, "missing TARGET (after SOURCE 's')"},
        {{"s", "t", "u"}, "unexpected argument 'u' after SOURCE and TARGET"},
        {{"decode", "in", "out"}, "missing --codec g729a|g7231", Action::DecodeHelp},
        {{"decode", "--codec=g728", "in", "out"}, "unknown codec 'g728' (g729a or g7231)", Action::DecodeHelp},
        {{"--min-age", "-5", "s", "t"}, "--min-age needs a number of seconds (0 or more), not '-5'"},
        {{"--min-age=1h", "s", "t"}, "--min-age needs a number of seconds (0 or more), not '1h'"},
        {{"s", "t", "--exclude"}, "option --exclude needs a value"},
        {{"--exclude-from", "-", "--files-from", "-", "s", "t"}, "standard input (\"-\") can be read for one list only"},
        {{"--dry-run=yes", "s", "t"}, "option --dry-run takes no value ('--dry-run=yes')"},
        {{"decode", "--codec", "g7231", "in"}, "missing OUTPUT (after INPUT 'in')", Action::DecodeHelp},
        {{"decode", "--codec", "g7231", "--json", "in", "out"}, "unknown option '--json'", Action::DecodeHelp},
        {{"decode", "--codec"}, "option --codec needs a value", Action::DecodeHelp},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseLine(c.args);
        const auto* error = std::get_if<UsageError>(&parsed);
        ASSERT_NE(error, nullptr) << Joined(c.args);
        EXPECT_EQ(error->message, c.message) << Joined(c.args);
        EXPECT_EQ(error->help, c.help) << Joined(c.args);
    }
}

// Formats that this build cannot write (no libsndfile) are bad usage, and
// so is an encoding with any format but WAV.
TEST(CliOptions, FormatInEveryWrittenFormAndEncodingForWavOnly) {
    using convert::OutputFormat;
    struct Case {
        std::vector<std::string> args;
        OutputFormat format;
        const char* name;
        std::string error; // when refused (a build that cannot write the format refuses it for that)
    };
    const std::vector<Case> cases{
        {{"s", "t"}, OutputFormat::Wav, "wav", ""},
        {{"-f", "flac", "s", "t"}, OutputFormat::Flac, "flac", ""},
        {{"--format=opus", "-m", "s", "t"}, OutputFormat::Opus, "opus", ""},
        {{"-rmfmp3", "s", "t"}, OutputFormat::Mp3, "mp3", ""},
        {{"-f", "wav", "-e", "alaw", "s", "t"}, OutputFormat::Wav, "wav", ""},
        {{"-f", "flac", "-e", "alaw", "s", "t"}, OutputFormat::Flac, "flac",
         "--encoding applies to WAV output only, not to --format flac"},
        {{"-e", "pcm", "--format", "mp3", "s", "t"}, OutputFormat::Mp3, "mp3",
         "--encoding applies to WAV output only, not to --format mp3"},
        {{"-f", "ogg", "s", "t"}, OutputFormat::Wav, "ogg", "unknown format 'ogg' (wav, flac, opus or mp3)"},
        // Names are taken in any case.
        {{"-f", "FLAC", "s", "t"}, OutputFormat::Flac, "flac", ""},
        {{"--format=Mp3", "s", "t"}, OutputFormat::Mp3, "mp3", ""},
        {{"-f", "WAV", "-e", "ALaw", "s", "t"}, OutputFormat::Wav, "wav", ""},
        {{"-f", "OGG", "s", "t"}, OutputFormat::Wav, "ogg", "unknown format 'OGG' (wav, flac, opus or mp3)"},
    };
    for (const Case& c : cases) {
        std::string error = c.error;
        if (!convert::OutputFormatAvailable(c.format)) {
            error = "--format " + std::string(c.name) + " is not available: this build writes WAV only (no libsndfile)";
        }
        const auto parsed = ParseLine(c.args);
        if (!error.empty()) {
            const auto* usage = std::get_if<UsageError>(&parsed);
            ASSERT_NE(usage, nullptr) << Joined(c.args);
            EXPECT_EQ(usage->message, error) << Joined(c.args);
            continue;
        }
        const auto* line = std::get_if<CommandLine>(&parsed);
        ASSERT_NE(line, nullptr) << Joined(c.args) << ": " << std::get<UsageError>(parsed).message;
        EXPECT_EQ(line->convert.settings.format, c.format) << Joined(c.args);
    }
    EXPECT_TRUE(convert::OutputFormatAvailable(OutputFormat::Wav));
}

// -a in the convert and the scan command; a build that cannot read other
// encodings (no libsndfile) refuses it for that, in both.
TEST(CliOptions, AllEncodingsInEveryWrittenFormWhereTheBuildReadsThem) {
    const std::string refusal = "--all-encodings is not available: this build reads G.729A and G.723.1 recordings "
                                "only (no libsndfile to decode other encodings)";
    const std::vector<std::vector<std::string>> cases{
        {"-a", "s", "t"}, {"--all-encodings", "-u", "s", "t"}, {"-rau", "-f", "flac", "s", "t"},
        {"scan", "-a", "s"}, {"scan", "--json", "--all-encodings", "s"},
    };
    for (const auto& args : cases) {
        const auto parsed = ParseLine(args);
        if (!convert::OtherEncodingsAvailable()) {
            const auto* usage = std::get_if<UsageError>(&parsed);
            ASSERT_NE(usage, nullptr) << Joined(args);
            EXPECT_EQ(usage->message, refusal) << Joined(args);
            EXPECT_EQ(usage->help, args[0] == "scan" ? Action::ScanHelp : Action::ConvertHelp) << Joined(args);
            continue;
        }
        const auto* line = std::get_if<CommandLine>(&parsed);
        ASSERT_NE(line, nullptr) << Joined(args) << ": " << std::get<UsageError>(parsed).message;
        EXPECT_TRUE(args[0] == "scan" ? line->scan.allEncodings : line->convert.settings.allEncodings) << Joined(args);
    }
    for (const auto& args : std::vector<std::vector<std::string>>{{"s", "t"}, {"scan", "s"}}) {
        const auto parsed = ParseLine(args);
        const auto* line = std::get_if<CommandLine>(&parsed);
        ASSERT_NE(line, nullptr);
        EXPECT_FALSE(line->scan.allEncodings || line->convert.settings.allEncodings) << Joined(args);
    }
}

TEST(CliOptions, HelpAndVersionWinOverTheRestOfTheLine) {
    const std::vector<std::pair<std::vector<std::string>, Action>> cases{
        {{"--help"}, Action::ConvertHelp},
        {{"-rh"}, Action::ConvertHelp},
        {{"s", "--bogus", "-h"}, Action::ConvertHelp},
        {{"--version", "s"}, Action::Version},
        {{"decode", "--help"}, Action::DecodeHelp},
        {{"decode", "-h", "--codec", "x"}, Action::DecodeHelp},
        {{"decode", "--codec", "g729a", "a", "b"}, Action::Decode},
        {{"scan", "--help"}, Action::ScanHelp},
        {{"scan", "-a", "-h", "--bogus"}, Action::ScanHelp},
    };
    for (const auto& [args, action] : cases) {
        const auto parsed = ParseLine(args);
        ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << Joined(args);
        EXPECT_EQ(std::get<CommandLine>(parsed).action, action) << Joined(args);
    }
    const auto decode = std::get<CommandLine>(ParseLine({"decode", "--codec=g7231", "a", "b"}));
    EXPECT_EQ(decode.decode.codec, Codec::G7231);
    EXPECT_EQ(decode.decode.input, "a");
    EXPECT_EQ(decode.decode.output, "b");
}

TEST(CliOptions, TheHelpListsEveryOptionOfItsTable) {
    for (const auto& [usage, table] :
         {std::pair{ConvertUsage(), std::span<const OptionRow>(kConvertOptions)},
          std::pair{DecodeUsage(), std::span<const OptionRow>(kDecodeOptions)},
          std::pair{VerifyUsage(), std::span<const OptionRow>(kVerifyOptions)},
          std::pair{ScanUsage(), std::span<const OptionRow>(kScanOptions)}}) {
        for (const OptionRow& row : table) {
            const std::string_view names = row.names;
            const std::string longName(names.substr(names.find("--")));
            EXPECT_NE(usage.find(" " + longName), std::string::npos) << longName;
        }
        for (std::size_t start = 0, end = 0; start < usage.size(); start = end + 1) {
            end = usage.find('\n', start);
            EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
        }
    }
}

} // namespace
} // namespace corvane::cli
