// A recording's LIST/INFO and bext texts carried into its outputs: after the
// audio of a WAV output (whose header and audio stay as without them), as
// tags of FLAC, Opus and MP3, read back with libsndfile and ffprobe; and an
// output with them is still recognised by update runs and by runs that take
// every encoding.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "convert/output/info_list.h"
#include "convert/recording.h"
#include "convert/up_to_date.h"
#include "fixtures.h"
#include "sndfile_wav.h"

namespace corvane::convert {
namespace {

namespace fs = std::filesystem;
namespace t = corvane::testing;
using t::Bytes;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// An INFO list of (id, text) pairs as recorders write it: each text closed
// by a NUL and padded to an even size.
Bytes InfoPayload(const std::vector<std::pair<std::string, std::string>>& texts) {
    Bytes list = Text("INFO");
    for (const auto& [id, text] : texts) {
        t::PutTag(list, id.c_str());
        t::Put32(list, static_cast<std::uint32_t>(text.size() + 1));
        list.insert(list.end(), text.begin(), text.end());
        list.push_back(0);
        if ((text.size() + 1) % 2 != 0) list.push_back(0);
    }
    return list;
}

// A bext chunk's fixed fields, the rest of its 602 bytes zero.
Bytes BextPayload(const std::string& description, const std::string& originator, const std::string& date,
                  const std::string& time) {
    Bytes bext(602, 0);
    std::copy(description.begin(), description.end(), bext.begin());
    std::copy(originator.begin(), originator.end(), bext.begin() + 256);
    std::copy(date.begin(), date.end(), bext.begin() + 320);
    std::copy(time.begin(), time.end(), bext.begin() + 330);
    return bext;
}

constexpr std::uint16_t kTag = 0x0083;

Bytes Format(std::uint16_t channels) { return t::FormatPayload(kTag, channels, static_cast<std::uint16_t>(10 * channels), 1); }

// A G.729A recording with INFO texts before its audio (one of them not
// UTF-8, one of an id the tag sets lack) and a bext chunk after it.
Bytes RecordingWithTexts(std::uint16_t channels) {
    const Bytes audio = t::RandomBytes(300u * channels, 7);
    return t::BuildRiff({{"fmt ", Format(channels)},
                         {"LIST", InfoPayload({{"INAM", "Call 4711"},
                                               {"IART", "Agent \xD6\xD0"}, // GBK, not UTF-8
                                               {"IKEY", "queue=sales"},
                                               {"ICOP", "ACME"}})},
                         {"data", audio},
                         {"bext", BextPayload("inbound call", "recorder-7", "2024-05-01", "10:22:01")}});
}

Bytes PlainRecording(std::uint16_t channels) {
    return t::BuildRiff({{"fmt ", Format(channels)}, {"data", t::RandomBytes(300u * channels, 7)}});
}

// The texts libsndfile reads from `path`, by its names.
std::map<std::string, std::string> SndfileTexts(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.string().c_str(), SFM_READ, &info);
    std::map<std::string, std::string> texts;
    if (!file) return texts;
    const std::pair<int, const char*> kinds[] = {{SF_STR_TITLE, "title"},     {SF_STR_ARTIST, "artist"},
                                                 {SF_STR_COMMENT, "comment"}, {SF_STR_COPYRIGHT, "copyright"},
                                                 {SF_STR_DATE, "date"},       {SF_STR_SOFTWARE, "software"}};
    for (const auto& [kind, name] : kinds) {
        if (const char* text = sf_get_string(file, kind)) texts[name] = text;
    }
    sf_close(file);
    return texts;
}

// The tags ffprobe finds in `path` (of the container and the stream), by
// their names in lower case; empty without ffprobe.
std::map<std::string, std::string> FfprobeTags(const fs::path& path) {
    const fs::path listing = fs::path(path).concat(".tags");
    const std::string command = "ffprobe -v error -show_entries format_tags:stream_tags -of default=noprint_wrappers=1 '" +
                                path.string() + "' > '" + listing.string() + "'";
    std::map<std::string, std::string> tags;
    if (std::system(command.c_str()) != 0) return tags;
    std::ifstream in(listing);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("TAG:")) continue;
        const auto equals = line.find('=');
        std::string name = line.substr(4, equals - 4);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        tags[name] = line.substr(equals + 1);
    }
    return tags;
}

const std::string kReplaced = "Agent \xEF\xBF\xBD\xEF\xBF\xBD"; // each byte that is not UTF-8 as U+FFFD

// The report gives every text as the recording holds it, bext's apart.
TEST(Metadata, TheReportGivesTheRecordingsTexts) {
    t::TempFolder dir;
    t::WriteFile(dir / "call.wav", RecordingWithTexts(1));
    const ConvertReport report = ConvertRecording(dir / "call.wav", "call.wav", dir / "out", {});
    ASSERT_TRUE(report.Converted()) << report.reason;
    const std::vector<InfoText> info{{{'I', 'N', 'A', 'M'}, "Call 4711"},
                                     {{'I', 'A', 'R', 'T'}, "Agent \xD6\xD0"},
                                     {{'I', 'K', 'E', 'Y'}, "queue=sales"},
                                     {{'I', 'C', 'O', 'P'}, "ACME"}};
    EXPECT_EQ(report.metadata.info, info);
    ASSERT_TRUE(report.metadata.bext);
    EXPECT_EQ(*report.metadata.bext, (BextTexts{"inbound call", "recorder-7", "", "2024-05-01", "10:22:01"}));
}

// A WAV output keeps the 44-byte header of an output without texts (but for
// the RIFF size, which counts the LIST chunk) and the same audio at offset
// 44; the LIST chunk follows the audio, and readers find the texts there.
// Without texts, or with --no-metadata, the output is byte for byte that of
// a recording without them.
TEST(Metadata, AWavOutputCarriesTheTextsAfterItsAudio) {
    for (const OutputEncoding encoding : {OutputEncoding::Pcm16, OutputEncoding::ALaw}) {
        for (const bool split : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(encoding)) + (split ? " split" : ""));
            t::TempFolder dir;
            t::WriteFile(dir / "texts" / "call.wav", RecordingWithTexts(2));
            t::WriteFile(dir / "plain" / "call.wav", PlainRecording(2));
            ConversionSettings settings;
            settings.encoding = encoding;
            settings.splitChannels = split;
            const ConvertReport withTexts = ConvertRecording(dir / "texts" / "call.wav", "call.wav", dir / "a", settings);
            const ConvertReport plain = ConvertRecording(dir / "plain" / "call.wav", "call.wav", dir / "b", settings);
            ConversionSettings without = settings;
            without.carryMetadata = false;
            const ConvertReport left = ConvertRecording(dir / "texts" / "call.wav", "call.wav", dir / "c", without);
            ASSERT_TRUE(withTexts.Converted() && plain.Converted() && left.Converted()) << withTexts.reason;
            ASSERT_EQ(withTexts.outputs.size(), split ? 2u : 1u);
            for (std::size_t i = 0; i < withTexts.outputs.size(); ++i) {
                const Bytes carried = t::ReadFile(withTexts.outputs[i]);
                const Bytes expected = t::ReadFile(plain.outputs[i]);
                EXPECT_EQ(t::ReadFile(left.outputs[i]), expected);
                const Bytes list = InfoListChunk(withTexts.metadata);
                EXPECT_EQ(list.size(), withTexts.metadata.InfoListBytes()) << "what scan expects";
                ASSERT_EQ(carried.size(), expected.size() + list.size());
                EXPECT_EQ(withTexts.outputFileBytes[i], carried.size());
                EXPECT_TRUE(std::equal(carried.begin() + 8, carried.begin() + static_cast<std::ptrdiff_t>(expected.size()),
                                       expected.begin() + 8))
                    << "header after the RIFF size, and the audio";
                EXPECT_EQ(t::Get32(carried, 4), carried.size() - 8);
                EXPECT_TRUE(std::equal(list.begin(), list.end(), carried.end() - static_cast<std::ptrdiff_t>(list.size())));
                const auto texts = SndfileTexts(withTexts.outputs[i]);
                EXPECT_EQ(texts.at("title"), "Call 4711");
                EXPECT_EQ(texts.at("comment"), "inbound call");
                EXPECT_EQ(texts.at("copyright"), "ACME");
                EXPECT_EQ(texts.at("date"), "2024-05-01 10:22:01");
                if (t::HaveFfmpeg()) {
                    const auto tags = FfprobeTags(withTexts.outputs[i]);
                    EXPECT_EQ(tags.at("title"), "Call 4711");
                    EXPECT_EQ(tags.at("comment"), "inbound call");
                    EXPECT_EQ(t::ReadWithFfmpeg(withTexts.outputs[i]), t::ReadWithFfmpeg(plain.outputs[i]));
                }
            }
        }
    }
}

// FLAC and Opus carry the texts libsndfile writes as Vorbis comments, MP3
// those of them that its ID3 writer takes; a text that is not UTF-8 goes
// with U+FFFD in place of its odd bytes.
TEST(Metadata, EncodedOutputsCarryTheTextsLibsndfileWrites) {
    struct Case {
        OutputFormat format;
        std::map<std::string, std::string> sndfile; // what libsndfile reads back
        std::map<std::string, std::string> ffprobe; // what ffprobe finds
    };
    const Case cases[] = {
        {OutputFormat::Flac,
         {{"title", "Call 4711"}, {"artist", kReplaced}, {"comment", "inbound call"}, {"date", "2024-05-01 10:22:01"}},
         {{"title", "Call 4711"}, {"artist", kReplaced}, {"comment", "inbound call"}, {"date", "2024-05-01 10:22:01"},
          {"copyright", "ACME"}}},
        {OutputFormat::Opus,
         {{"title", "Call 4711"}, {"artist", kReplaced}, {"comment", "inbound call"}, {"date", "2024-05-01 10:22:01"}},
         {{"title", "Call 4711"}, {"artist", kReplaced}, {"comment", "inbound call"}, {"date", "2024-05-01 10:22:01"},
          {"copyright", "ACME"}}},
        {OutputFormat::Mp3, {}, {{"title", "Call 4711"}, {"artist", kReplaced}, {"comment", "inbound call"}}},
    };
    for (const Case& c : cases) {
        if (!OutputFormatAvailable(c.format)) continue;
        SCOPED_TRACE(static_cast<int>(c.format));
        t::TempFolder dir;
        t::WriteFile(dir / "call.wav", RecordingWithTexts(1));
        ConversionSettings settings;
        settings.format = c.format;
        const ConvertReport report = ConvertRecording(dir / "call.wav", "call.wav", dir / "out", settings);
        ASSERT_TRUE(report.Converted()) << report.reason;
        const auto texts = SndfileTexts(report.outputs.front());
        for (const auto& [name, text] : c.sndfile) EXPECT_EQ(texts.count(name) ? texts.at(name) : "(none)", text) << name;
        if (t::HaveFfmpeg()) {
            const auto tags = FfprobeTags(report.outputs.front());
            for (const auto& [name, text] : c.ffprobe) EXPECT_EQ(tags.count(name) ? tags.at(name) : "(none)", text) << name;
        }
        // Without the texts the output is that of a recording without them.
        settings.carryMetadata = false;
        t::WriteFile(dir / "plain" / "call.wav", PlainRecording(1));
        const ConvertReport left = ConvertRecording(dir / "call.wav", "call.wav", dir / "left", settings);
        const ConvertReport plain = ConvertRecording(dir / "plain" / "call.wav", "call.wav", dir / "plainout", settings);
        EXPECT_EQ(t::ReadFile(left.outputs.front()), t::ReadFile(plain.outputs.front()));
    }
}

// An update run finds a WAV output with the texts up to date, as it is,
// and converts again one whose texts differ; so with every encoding, whose
// outputs carry the mark too. A run with every encoding replaces the
// output a run without it wrote (texts and all), and still never a WAV
// recording that carries such a LIST chunk.
TEST(Metadata, OutputsWithTextsAreKnownForWhatTheyAre) {
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "every encoding" : "speech");
        t::TempFolder dir;
        t::WriteFile(dir / "src" / "call.wav", RecordingWithTexts(1));
        ConversionSettings settings;
        settings.allEncodings = all;
        ASSERT_TRUE(ConvertRecording(dir / "src" / "call.wav", "call.wav", dir / "out", settings).Converted());
        EXPECT_EQ(UpToDateOutputs(dir / "src" / "call.wav", dir / "out", "call.wav", settings),
                  (std::vector<fs::path>{dir / "out" / "call.wav"}));
        ConversionSettings without = settings;
        without.carryMetadata = false;
        EXPECT_FALSE(UpToDateOutputs(dir / "src" / "call.wav", dir / "out", "call.wav", without));

        // One byte of the texts changed, the size kept.
        Bytes output = t::ReadFile(dir / "out" / "call.wav");
        const fs::file_time_type time = fs::last_write_time(dir / "out" / "call.wav");
        output[output.size() - 3] ^= 1;
        t::WriteFile(dir / "out" / "call.wav", output);
        fs::last_write_time(dir / "out" / "call.wav", time);
        EXPECT_FALSE(UpToDateOutputs(dir / "src" / "call.wav", dir / "out", "call.wav", settings));
    }

    t::TempFolder dir;
    t::WriteFile(dir / "src" / "call.wav", RecordingWithTexts(1));
    ASSERT_TRUE(ConvertRecording(dir / "src" / "call.wav", "call.wav", dir / "out", {}).Converted());
    ConversionSettings all;
    all.allEncodings = true;
    const ConvertReport again = ConvertRecording(dir / "src" / "call.wav", "call.wav", dir / "out", all);
    EXPECT_TRUE(again.Converted()) << again.reason;

    // A PCM recording with a LIST chunk after its audio, at an output path.
    const Bytes pcm = t::BuildRiff({{"fmt ", t::FormatPayload(1, 1, 2, 16)},
                                    {"data", t::RandomBytes(4800, 3)},
                                    {"LIST", InfoPayload({{"INAM", "Call 4711"}})}});
    t::WriteFile(dir / "other" / "call.wav", pcm);
    const ConvertReport refused = ConvertRecording(dir / "src" / "call.wav", "call.wav", dir / "other", all);
    EXPECT_FALSE(refused.Converted());
    EXPECT_EQ(refused.failureReason, FailureReason::WouldReplaceRecording) << refused.reason;
    EXPECT_EQ(t::ReadFile(dir / "other" / "call.wav"), pcm);
}

} // namespace
} // namespace corvane::convert
