// Recordings in the wrappings writers use besides the plain RIFF/WAVE file of
// one format and one data chunk: GSM 6.10 of an odd number of blocks, RF64
// and BW64, WAVE_FORMAT_EXTENSIBLE around speech, several data chunks, odd
// format chunks without their pad byte, and audio past 4 GiB. Each is read
// as far as its audio goes, no further, by a run and by its inventory alike;
// where a reference decoder is at hand (ffmpeg, sox), the samples are its.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "convert/input/inspect.h"
#include "convert/input/plain_wave_view.h"
#include "convert/recording.h"
#include "convert/input/recording_header.h"
#include "convert/up_to_date.h"
#include "fixtures.h"
#include "sndfile_wav.h"

namespace corvane::convert {
namespace {

namespace fs = std::filesystem;
namespace t = corvane::testing;

using t::Bytes;
using t::Samples;

constexpr std::uint16_t kG729 = 0x0083;
constexpr std::uint16_t kG7231 = 0xA100;

bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

bool HaveSox() {
    static const bool have = RunCommand("sox --version > /dev/null 2>&1");
    return have;
}

ConversionSettings AllEncodings() {
    ConversionSettings settings;
    settings.allEncodings = true;
    return settings;
}

// The 16-bit samples of a WAV output (marked or not).
Samples OutputSamples(const fs::path& path) { return t::ReadWithSndfile(path).samples; }

// Where the audio of the first data chunk of `file` starts.
std::size_t AudioStart(const Bytes& file) {
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::uint32_t size = t::Get32(file, at + 4);
        const auto id = file.begin() + static_cast<std::ptrdiff_t>(at);
        if (std::equal(id, id + 4, "data")) {
            return at + 8;
        }
        at += 8 + size + size % 2;
    }
    ADD_FAILURE() << "no data chunk";
    return 0;
}

void SetSize(Bytes& file, std::size_t at, std::uint32_t size) {
    for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
}

// GSM 6.10 blocks of 65 bytes hold 320 samples. libsndfile counted one block
// more than an odd number of blocks holds (the pad byte taken for the start
// of one) and decoded loud noise for it. The samples are exactly ffmpeg's,
// as many as the fact chunk gives and the whole blocks hold.
TEST(GsmBlocks, OnlyTheSamplesTheWholeBlocksAndTheFactChunkHoldAreConverted) {
    if (!t::HaveFfmpeg() || !HaveSox()) GTEST_SKIP() << "needs ffmpeg and sox to make and read GSM 6.10 files";
    struct Case {
        const char* name;
        std::string make; // the command, up to the file's name
        std::string after; // and after it
        std::size_t samples;
    };
    const std::string ffmpeg = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=8000:duration=";
    const std::string sox = "sox -n -r 8000 -c 1 -e gsm-full-rate ";
    const std::vector<Case> cases{
        {"ffmpeg, 31 blocks", ffmpeg + "1.24 -c:a gsm_ms ", "", 31 * 320},
        {"ffmpeg, 32 blocks", ffmpeg + "1.28 -c:a gsm_ms ", "", 32 * 320},
        {"ffmpeg, 1 block", ffmpeg + "0.04 -c:a gsm_ms ", "", 320},
        {"sox, 31 blocks", sox, " synth 1.24 sine 440", 31 * 320},
        {"sox, 4 blocks", sox, " synth 0.16 sine 300", 4 * 320},
    };
    t::TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path in = dir / (std::string(c.name) + ".wav");
        const std::string command = c.make + "'" + in.string() + "'" + c.after;
        ASSERT_TRUE(RunCommand(command)) << command;
        const Samples reference = t::ReadWithFfmpeg(in);
        ASSERT_EQ(reference.size(), c.samples);

        const ConvertReport report = ConvertRecording(in, "rec.wav", dir / c.name, AllEncodings());
        ASSERT_TRUE(report.Converted()) << report.reason;
        EXPECT_EQ(OutputSamples(dir / c.name / "rec.wav"), reference);
        const Inspection inspection = InspectRecording(in, RecordingKinds::AllEncodings);
        EXPECT_EQ(inspection.state, RecordingState::Whole);
        EXPECT_EQ(inspection.samplesPerChannel, c.samples);
        EXPECT_EQ(inspection.WavBytes(false), fs::file_size(dir / c.name / "rec.wav"));
    }

    // A fact chunk that gives fewer samples than the whole blocks hold (the
    // last block padded by its writer): those samples, ffmpeg's first ones.
    const fs::path in = dir / "written.wav";
    ASSERT_TRUE(t::WriteSndfileWav(in, SF_FORMAT_GSM610, 1, 8000, t::SpeechLike(1, 2437, 8000)));
    const Samples reference = t::ReadWithFfmpeg(in);
    ASSERT_EQ(reference.size(), 8u * 320);
    const ConvertReport report = ConvertRecording(in, "rec.wav", dir / "written", AllEncodings());
    ASSERT_TRUE(report.Converted()) << report.reason;
    EXPECT_EQ(OutputSamples(dir / "written" / "rec.wav"), Samples(reference.begin(), reference.begin() + 2437));
}

// RF64 and BW64 (ffmpeg -rf64 always): WAV with 64-bit sizes in a 'ds64'
// chunk. Under -a they are recordings like any other: converted to
// ffmpeg's samples, listed by their encoding, and never replaced.
TEST(Rf64, RecordingsInRf64AndBw64AreConvertedAndNeverReplaced) {
    if (!t::HaveFfmpeg()) GTEST_SKIP() << "needs ffmpeg to write RF64 files";
    struct Case {
        const char* codec;
        int channels;
        const char* encoding;
        bool bw64;
    };
    const Case cases[] = {
        {"pcm_s16le", 1, "pcm16", false}, {"pcm_s16le", 2, "pcm16", false}, {"pcm_f32le", 1, "float32", false},
        {"pcm_f32le", 2, "float32", false}, {"pcm_alaw", 1, "alaw", false},  {"pcm_alaw", 2, "alaw", false},
        {"pcm_s16le", 2, "pcm16", true},
    };
    t::TempFolder dir;
    for (const Case& c : cases) {
        const std::string name = std::string(c.codec) + "-" + std::to_string(c.channels) + (c.bw64 ? "-bw64" : "");
        SCOPED_TRACE(name);
        const fs::path in = dir / (name + ".wav");
        ASSERT_TRUE(RunCommand("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.7 -ac " +
                        std::to_string(c.channels) + " -c:a " + c.codec + " -rf64 always '" + in.string() + "'"));
        Bytes file = t::ReadFile(in);
        ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "RF64");
        if (c.bw64) {
            std::copy_n("BW64", 4, file.begin());
            t::WriteFile(in, file);
        }
        const Samples reference = t::ReadWithFfmpeg(in);
        ASSERT_EQ(reference.size(), 5600u * static_cast<std::size_t>(c.channels));

        const ConvertReport report = ConvertRecording(in, "rec.wav", dir / name, AllEncodings());
        ASSERT_TRUE(report.Converted()) << report.reason;
        EXPECT_EQ(OutputSamples(dir / name / "rec.wav"), reference);
        const Inspection inspection = InspectRecording(in, RecordingKinds::AllEncodings);
        EXPECT_EQ(inspection.state, RecordingState::Whole) << inspection.problem;
        EXPECT_EQ(inspection.CodecName(), c.encoding);
        EXPECT_EQ(inspection.samplesPerChannel, 5600u);
        EXPECT_EQ(inspection.channels, c.channels);

        // At another recording's output path it stays as it is.
        const fs::path other = dir / "other.wav";
        t::WriteFile(other, t::BuildRecording(kG729, 1, 3));
        t::WriteFile(dir / "guarded" / "rec.wav", file);
        const ConvertReport refused = ConvertRecording(other, "rec.wav", dir / "guarded", AllEncodings());
        EXPECT_EQ(refused.outcome, ConvertOutcome::Failed);
        EXPECT_EQ(refused.failureReason, FailureReason::WouldReplaceRecording) << refused.reason;
        EXPECT_EQ(t::ReadFile(dir / "guarded" / "rec.wav"), file);
    }
}

// A recording's chunks up to its audio, with the data chunk's size at
// `sizeAt`.
struct SparseHeader {
    Bytes bytes;
    std::size_t sizeAt = 0;
};

// Audio past 4 GiB, in sparse files (no gigabytes are written): a
// never-completed recording (data size 0 or 0xFFFFFFFF) and one whose
// 32-bit size wrapped are taken to the end of the file, in both codecs and
// every other encoding, with the note; a WAV output past 4 GiB is refused
// naming its size, before anything is decoded. A wrapped size followed by a
// chunk list that ends the file is believed.
TEST(PastFourGiB, AudioIsTakenToTheEndOfTheFileInEveryEncoding) {
    struct Encoding {
        const char* name;
        std::uint16_t speechTag; // 0: another encoding, written by libsndfile
        int subtype;
        int channels;
        // Why it is refused past 4 GiB, if it is: libsndfile counts the
        // samples of IMA ADPCM in 32 bits.
        const char* refusal = nullptr;
    };
    const Encoding encodings[] = {
        {"g729a", kG729, 0, 1},         {"g7231", kG7231, 0, 2},
        {"alaw", 0, SF_FORMAT_ALAW, 1}, {"ulaw", 0, SF_FORMAT_ULAW, 2},
        {"gsm610", 0, SF_FORMAT_GSM610, 1},
        {"ima-adpcm", 0, SF_FORMAT_IMA_ADPCM, 2, "samples per channel of IMA ADPCM, more than libsndfile reads of it"},
        {"ms-adpcm", 0, SF_FORMAT_MS_ADPCM, 1}, {"g721", 0, SF_FORMAT_G721_32, 1},
        {"pcm-u8", 0, SF_FORMAT_PCM_U8, 1}, {"pcm16", 0, SF_FORMAT_PCM_16, 2},
        {"pcm24", 0, SF_FORMAT_PCM_24, 1}, {"pcm32", 0, SF_FORMAT_PCM_32, 2},
        {"float32", 0, SF_FORMAT_FLOAT, 1}, {"float64", 0, SF_FORMAT_DOUBLE, 2},
    };
    t::TempFolder dir;
    constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.name);
        // A small recording of the encoding, whole: its audio bytes and
        // samples give those of every whole multiple of it.
        Bytes small;
        if (e.speechTag != 0) {
            small = t::BuildRecording(e.speechTag, static_cast<std::uint16_t>(e.channels), 1);
        } else {
            const fs::path written = dir / "small.wav";
            const Samples audio = t::SpeechLike(e.channels, 2000, 8000);
            ASSERT_TRUE(t::WriteSndfileWav(written, e.subtype, e.channels, 8000, audio));
            small = t::ReadFile(written);
        }
        const std::size_t start = AudioStart(small);
        SparseHeader header{Bytes(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(start)), start - 4};
        const std::uint32_t smallBytes = t::Get32(small, header.sizeAt);
        t::WriteFile(dir / "small.wav", small);
        const Inspection whole = InspectRecording(dir / "small.wav", RecordingKinds::AllEncodings);
        ASSERT_EQ(whole.state, RecordingState::Whole) << whole.problem;
        // Of GSM 6.10, the whole blocks (its fact chunk holds for the
        // small file only).
        const std::uint64_t smallSamples =
            e.subtype == SF_FORMAT_GSM610 ? smallBytes / 65 * 320 : whole.samplesPerChannel;

        // Enough of it that the audio and its 16-bit output both pass 4 GiB.
        const std::uint64_t copies = std::max(k4GiB / smallBytes, k4GiB / (smallSamples * 2 * e.channels)) + 1;
        const std::uint64_t held = copies * smallBytes;
        const std::uint64_t samples = copies * smallSamples;
        struct Size {
            const char* what;
            std::uint32_t stated;
            bool toTheEnd;
        };
        const Size sizes[] = {
            {"size 0", 0, true},
            {"size 0xFFFFFFFF", 0xFFFFFFFF, true},
            {"a size that wrapped", static_cast<std::uint32_t>(held % k4GiB), true},
        };
        for (const Size& size : sizes) {
            SCOPED_TRACE(size.what);
            Bytes bytes = header.bytes;
            SetSize(bytes, header.sizeAt, size.stated);
            const fs::path in = dir / "big.wav";
            t::WriteFile(in, bytes);
            try {
                fs::resize_file(in, bytes.size() + held);
            } catch (const fs::filesystem_error& error) {
                GTEST_SKIP() << "this file system refuses a sparse file of " << held << " bytes: " << error.what();
            }
            const Inspection inspection = InspectRecording(in, RecordingKinds::AllEncodings);
            if (e.refusal) {
                EXPECT_EQ(inspection.state, RecordingState::Damaged);
                EXPECT_NE(inspection.problem.find(e.refusal), std::string::npos) << inspection.problem;
                const ConvertReport report = ConvertRecording(in, "rec.wav", dir / "out", AllEncodings());
                EXPECT_EQ(report.outcome, ConvertOutcome::Failed);
                EXPECT_EQ(report.reason, inspection.problem);
                continue;
            }
            EXPECT_EQ(inspection.state, RecordingState::NeverCompleted) << inspection.problem;
            EXPECT_EQ(inspection.dataBytes, held);
            EXPECT_EQ(inspection.samplesPerChannel, samples);

            const ConvertReport report = ConvertRecording(in, "rec.wav", dir / "out", AllEncodings());
            EXPECT_EQ(report.outcome, ConvertOutcome::Failed);
            EXPECT_EQ(report.failureReason, FailureReason::OutputTooLarge);
            const std::uint64_t outputBytes = samples * static_cast<std::uint64_t>(e.channels) * 2;
            EXPECT_NE(report.reason.find("the output would be " + std::to_string(outputBytes) +
                                         " bytes of audio, past the 4 GiB size limit of a WAV file"),
                      std::string::npos)
                << report.reason;
            EXPECT_FALSE(fs::exists(dir / "out"));
        }

        // The wrapped size of a data chunk that a chunk of 4 GiB less its
        // header follows, which ends the file: believed.
        Bytes bytes = header.bytes;
        SetSize(bytes, header.sizeAt, smallBytes);
        bytes.insert(bytes.end(), small.begin() + static_cast<std::ptrdiff_t>(start),
                     small.begin() + static_cast<std::ptrdiff_t>(start + smallBytes));
        if (smallBytes % 2 != 0) bytes.push_back(0);
        t::PutTag(bytes, "JUNK");
        t::Put32(bytes, 0xFFFFFFF8u);
        const fs::path in = dir / "junk.wav";
        t::WriteFile(in, bytes);
        fs::resize_file(in, bytes.size() + 0xFFFFFFF8u);
        const Inspection inspection = InspectRecording(in, RecordingKinds::AllEncodings);
        EXPECT_EQ(inspection.state, RecordingState::Whole) << inspection.problem;
        EXPECT_EQ(inspection.dataBytes, smallBytes);
        EXPECT_EQ(inspection.samplesPerChannel, whole.samplesPerChannel);
        fs::remove(in);
        fs::remove(dir / "big.wav");
    }
}

// What libsndfile is given of a never-completed recording past 4 GiB reads
// to the end: the last samples, past 2^32 bytes, are the file's.
TEST(PastFourGiB, LibsndfileReadsThePlainFileToItsEnd) {
    t::TempFolder dir;
    const Samples tail = t::SpeechLike(1, 4000, 8000);
    Bytes file = t::BuildRiff({{"fmt ", {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0}}, {"data", {}}},
                              0xFFFFFFFF);
    const std::uint64_t held = (std::uint64_t{1} << 32) + 2 * tail.size();
    const fs::path path = dir / "big.wav";
    t::WriteFile(path, file);
    try {
        fs::resize_file(path, file.size() + held - 2 * tail.size());
    } catch (const fs::filesystem_error& error) {
        GTEST_SKIP() << "this file system refuses a sparse 4 GiB file: " << error.what();
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(2 * tail.size()));
    }
    auto opened = platform::InputFile::Open(path);
    ASSERT_TRUE(opened.Ok());
    platform::InputFile& input = *opened;
    const auto header = ReadRecordingHeader(input);
    ASSERT_TRUE(header.Ok());
    ASSERT_TRUE(header->data && header->data->neverCompleted);
    const PlainWaveView view(input, *header);
    ASSERT_EQ(view.AudioBytes(), held);

    struct Io {
        platform::InputFile& file;
        const PlainWaveView& view;
        sf_count_t position = 0;
    } io{input, view};
    SF_VIRTUAL_IO callbacks{
        [](void* user) { return static_cast<sf_count_t>(static_cast<Io*>(user)->view.Length()); },
        [](sf_count_t offset, int whence, void* user) {
            Io& s = *static_cast<Io*>(user);
            const sf_count_t base = whence == SEEK_CUR ? s.position
                                    : whence == SEEK_END ? static_cast<sf_count_t>(s.view.Length())
                                                         : 0;
            return s.position = base + offset;
        },
        [](void* data, sf_count_t count, void* user) {
            Io& s = *static_cast<Io*>(user);
            const auto into = std::span(static_cast<std::uint8_t*>(data), static_cast<std::size_t>(count));
            const std::size_t got = s.view.Read(s.file, static_cast<std::uint64_t>(s.position), into);
            s.position += static_cast<sf_count_t>(got);
            return static_cast<sf_count_t>(got);
        },
        [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
        [](void* user) { return static_cast<Io*>(user)->position; },
    };
    SF_INFO info{};
    SNDFILE* sound = sf_open_virtual(&callbacks, SFM_READ, &info, &io);
    ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(held / 2));
    ASSERT_EQ(sf_seek(sound, info.frames - static_cast<sf_count_t>(tail.size()), SEEK_SET),
              info.frames - static_cast<sf_count_t>(tail.size()));
    Samples read(tail.size() + 10);
    EXPECT_EQ(sf_readf_short(sound, read.data(), static_cast<sf_count_t>(read.size())),
              static_cast<sf_count_t>(tail.size()));
    read.resize(tail.size());
    EXPECT_EQ(read, tail);
    sf_close(sound);
}

// An odd-length data chunk of an output (8-bit A-law or µ-law of an odd
// number of samples, one channel) is followed by its RIFF pad byte, counted
// in the RIFF size; a later update run finds it up to date, and the
// inventory gives its size.
TEST(OddOutputs, AnOddDataChunkGetsItsPadByte) {
    t::TempFolder dir;
    const fs::path in = dir / "in.wav";
    ASSERT_TRUE(t::WriteSndfileWav(in, SF_FORMAT_PCM_16, 1, 8000, t::SpeechLike(1, 999, 8000)));
    for (const OutputEncoding encoding : {OutputEncoding::ALaw, OutputEncoding::MuLaw}) {
        ConversionSettings settings = AllEncodings();
        settings.encoding = encoding;
        const fs::path out = dir / (encoding == OutputEncoding::ALaw ? "alaw" : "ulaw");
        ASSERT_TRUE(ConvertRecording(in, "rec.wav", out, settings).Converted());
        const Bytes file = t::ReadFile(out / "rec.wav");
        ASSERT_EQ(file.size(), 76u + 999 + 1);
        EXPECT_EQ(t::Get32(file, 4), file.size() - 8);
        EXPECT_EQ(t::Get32(file, 72), 999u);
        EXPECT_EQ(file.back(), 0);
        EXPECT_EQ(t::ReadWithSndfile(out / "rec.wav").samples.size(), 999u);
        if (t::HaveFfmpeg()) {
            EXPECT_EQ(t::ReadWithFfmpeg(out / "rec.wav").size(), 999u);
        }
        EXPECT_EQ(InspectRecording(in, RecordingKinds::AllEncodings).WavBytes(true), file.size());
        settings.update = true;
        EXPECT_TRUE(UpToDateOutputs(in, out, "rec.wav", settings).has_value());
    }
}

// Faults of the format chunk that libsndfile would misread or name
// wrongly: a rate of 0 is the reason given; a format chunk of 17 bytes
// without its pad byte is read as the speech path reads it.
TEST(FormatChunks, OddAndEmptyFormatsAreReadOrRefusedForWhatTheyAre) {
    const Bytes audio = t::RandomBytes(10000, 5);
    const auto alaw = [](std::uint32_t rate, std::size_t size) {
        Bytes format;
        for (const std::uint32_t v : {6u | (1u << 16), rate, rate, 1u | (8u << 16)}) t::Put32(format, v);
        format.resize(size, 0);
        return format;
    };
    t::TempFolder dir;
    const fs::path plain = dir / "plain.wav";
    t::WriteFile(plain, t::BuildRiff({{"fmt ", alaw(8000, 16)}, {"data", audio}}));
    ASSERT_TRUE(ConvertRecording(plain, "rec.wav", dir / "plain", AllEncodings()).Converted());
    const Samples expected = OutputSamples(dir / "plain" / "rec.wav");

    const fs::path odd = dir / "odd.wav";
    t::WriteFile(odd, t::BuildRiff({{"fmt ", alaw(8000, 17), false}, {"data", audio}}));
    const ConvertReport report = ConvertRecording(odd, "rec.wav", dir / "odd", AllEncodings());
    ASSERT_TRUE(report.Converted()) << report.reason;
    EXPECT_EQ(OutputSamples(dir / "odd" / "rec.wav"), expected);
    EXPECT_EQ(InspectRecording(odd, RecordingKinds::AllEncodings).samplesPerChannel, audio.size());

    const fs::path rateless = dir / "rateless.wav";
    t::WriteFile(rateless, t::BuildRiff({{"fmt ", alaw(0, 16)}, {"data", audio}, {"data", audio}}));
    const ConvertReport refused = ConvertRecording(rateless, "rec.wav", dir / "rateless", AllEncodings());
    EXPECT_EQ(refused.outcome, ConvertOutcome::Failed);
    EXPECT_EQ(refused.reason, "the format chunk at offset 12 gives 0 samples per second");
    const Inspection inspection = InspectRecording(rateless, RecordingKinds::AllEncodings);
    EXPECT_EQ(inspection.state, RecordingState::Damaged);
    EXPECT_EQ(inspection.problem, refused.reason);
}

// A format chunk of WAVE_FORMAT_EXTENSIBLE (0xFFFE) whose sub-format GUID
// begins with 0x0083 or 0xA100.
Bytes ExtensibleFormat(std::uint16_t tag, std::uint16_t channels) {
    Bytes format = t::FormatPayload(0xFFFE, channels, static_cast<std::uint16_t>((tag == kG729 ? 10 : 20) * channels),
                                    tag == kG729 ? 1 : 0);
    t::Put16(format, 22);                                    // extension size
    t::Put16(format, tag == kG729 ? 1 : 0);                  // valid bits
    t::Put32(format, channels == 2 ? 3u : 4u);               // channel mask
    t::Put16(format, tag);                                   // the GUID: the format tag, then the base GUID's rest
    for (const std::uint8_t b : {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
        format.push_back(b);
    }
    return format;
}

// Speech in WAVE_FORMAT_EXTENSIBLE is speech: converted as the plain tag,
// listed as such by the inventory, with or without -a, and never replaced.
TEST(ExtensibleSpeech, IsConvertedAsThePlainTag) {
    struct Case {
        const char* name;
        std::uint16_t tag;
        std::uint16_t channels;
    };
    const Case cases[] = {{"G.729A", kG729, 1}, {"G.729A, two channels", kG729, 2}, {"G.723.1", kG7231, 1},
                          {"G.723.1, two channels", kG7231, 2}};
    t::TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes audio = t::RandomBytes(300u * c.channels, 9);
        const Bytes plainFile = t::BuildRecording(c.tag, c.channels, 3, 9);
        const fs::path plain = dir / "plain.wav";
        t::WriteFile(plain, plainFile);
        const fs::path wrapped = dir / "wrapped.wav";
        const Bytes wrappedFile = t::BuildRiff({{"fmt ", ExtensibleFormat(c.tag, c.channels)}, {"data", audio}});
        t::WriteFile(wrapped, wrappedFile);
        for (const bool all : {false, true}) {
            SCOPED_TRACE(all ? "-a" : "without -a");
            ConversionSettings settings;
            settings.allEncodings = all;
            const fs::path out = dir / c.name / (all ? "all" : "speech");
            ASSERT_TRUE(ConvertRecording(plain, "plain.wav", out, settings).Converted());
            const ConvertReport report = ConvertRecording(wrapped, "wrapped.wav", out, settings);
            ASSERT_TRUE(report.Converted()) << report.reason;
            EXPECT_EQ(t::ReadFile(out / "wrapped.wav"), t::ReadFile(out / "plain.wav"));
            const Inspection inspection = InspectRecording(wrapped, KindsOf(settings));
            EXPECT_EQ(inspection.state, RecordingState::Whole) << inspection.problem;
            EXPECT_EQ(inspection.CodecName(), c.tag == kG729 ? "g729a" : "g7231");
            EXPECT_EQ(inspection.channels, c.channels);
            EXPECT_EQ(inspection.samplesPerChannel, InspectRecording(plain, KindsOf(settings)).samplesPerChannel);

            // It is a recording: another recording's output never replaces it.
            t::WriteFile(out / "guarded" / "plain.wav", wrappedFile);
            const ConvertReport refused = ConvertRecording(plain, "plain.wav", out / "guarded", settings);
            EXPECT_EQ(refused.failureReason, FailureReason::WouldReplaceRecording) << refused.reason;
            EXPECT_EQ(t::ReadFile(out / "guarded" / "plain.wav"), wrappedFile);
        }
    }
}

// A recording of several data chunks: every one converted in order (one
// format holds for all), as the recording of all their audio in one chunk,
// with a note; the inventory counts them all.
TEST(SeveralDataChunks, EveryDataChunkIsConvertedInOrder) {
    Bytes alawFormat;
    for (const std::uint32_t v : {6u | (2u << 16), 8000u, 16000u, 2u | (8u << 16)}) t::Put32(alawFormat, v);
    const Bytes a = t::RandomBytes(10000, 1);
    const Bytes b = t::RandomBytes(10000, 2);
    const Bytes c = t::RandomBytes(6000, 3);
    Bytes ab = a;
    ab.insert(ab.end(), b.begin(), b.end());
    Bytes abc = ab;
    abc.insert(abc.end(), c.begin(), c.end());
    const Bytes list = {'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T', 3, 0, 0, 0, 'x', 'y', 'z'};
    struct Case {
        const char* name;
        Bytes file;
        Bytes oneChunk; // the same audio in one data chunk
        std::size_t chunks;
        RecordingState state;
    };
    const auto speech = [](std::uint16_t tag, std::uint16_t channels) {
        return t::FormatPayload(tag, channels, static_cast<std::uint16_t>((tag == kG729 ? 10 : 20) * channels),
                                tag == kG729 ? 1 : 0);
    };
    Bytes cutShort = t::BuildRiff({{"fmt ", speech(kG729, 1)}, {"data", a}, {"data", b}});
    cutShort.resize(cutShort.size() - 4000);
    const std::vector<Case> cases{
        {"G.729A, two chunks", t::BuildRiff({{"fmt ", speech(kG729, 1)}, {"data", a}, {"data", b}}),
         t::BuildRiff({{"fmt ", speech(kG729, 1)}, {"data", ab}}), 2, RecordingState::Whole},
        {"G.723.1, two channels, three chunks with a LIST between",
         t::BuildRiff({{"fmt ", speech(kG7231, 2)}, {"data", a}, {"LIST", list}, {"data", b}, {"data", c}}),
         t::BuildRiff({{"fmt ", speech(kG7231, 2)}, {"data", abc}}), 3, RecordingState::Whole},
        {"G.729A, a chunk before the format", t::BuildRiff({{"data", a}, {"fmt ", speech(kG729, 2)}, {"data", b}}),
         t::BuildRiff({{"fmt ", speech(kG729, 2)}, {"data", ab}}), 2, RecordingState::Whole},
        {"G.729A, the last chunk cut short", cutShort,
         t::BuildRiff({{"fmt ", speech(kG729, 1)}, {"data", Bytes(ab.begin(), ab.end() - 4000)}}), 2,
         RecordingState::Incomplete},
        {"A-law, two channels, two chunks", t::BuildRiff({{"fmt ", alawFormat}, {"data", a}, {"data", b}}),
         t::BuildRiff({{"fmt ", alawFormat}, {"data", ab}}), 2, RecordingState::Whole},
    };
    t::TempFolder dir;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const fs::path in = dir / "several.wav";
        const fs::path one = dir / "one.wav";
        t::WriteFile(in, k.file);
        t::WriteFile(one, k.oneChunk);
        const fs::path out = dir / k.name;
        const ConvertReport report = ConvertRecording(in, "several.wav", out, AllEncodings());
        ASSERT_TRUE(report.Converted()) << report.reason;
        ASSERT_TRUE(ConvertRecording(one, "one.wav", out, AllEncodings()).Converted());
        EXPECT_EQ(OutputSamples(out / "several.wav"), OutputSamples(out / "one.wav"));
        EXPECT_NE(report.reason.find("the recording holds " + std::to_string(k.chunks) +
                                     " data chunks: all are converted"),
                  std::string::npos)
            << report.reason;
        EXPECT_EQ(report.cutShort.has_value(), k.state == RecordingState::Incomplete);
        const Inspection inspection = InspectRecording(in, RecordingKinds::AllEncodings);
        EXPECT_EQ(inspection.state, k.state);
        EXPECT_EQ(inspection.samplesPerChannel, InspectRecording(one, RecordingKinds::AllEncodings).samplesPerChannel);
        EXPECT_EQ(inspection.dataBytes, InspectRecording(one, RecordingKinds::AllEncodings).dataBytes);
    }
}

} // namespace
} // namespace corvane::convert
