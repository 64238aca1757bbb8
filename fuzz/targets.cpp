#include "targets.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "codecs/g7231/g7231_decoder.h"
#include "codecs/g729a/g729_decoder.h"
#include "convert/recording.h"
#include "convert/input/recording_reader.h"
#include "convert/wave_header.h"
#include "fixtures.h"

namespace corvane::fuzz {

namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Get16;
using testing::Get32;
using testing::ReadFile;
using testing::WriteFile;

// The recording read from memory by the recording reader (what
// libcorvane2wav gives its callers): a recording converted into a 16-bit
// output with its channels kept (`output`, else null) reads as that output's
// samples, in the state the report gives; one refused for what it is (not a
// recording, its channels) is refused by the reader too.
std::string CheckReader(const Bytes& recording, const convert::ConvertReport& report, const Bytes* output) {
    auto reader = convert::RecordingReader::Open(std::span<const std::uint8_t>(recording));
    const bool refusedForItself = report.outcome == convert::ConvertOutcome::NotARecording ||
                                  report.failureReason == convert::FailureReason::NotARecording ||
                                  report.failureReason == convert::FailureReason::UnsupportedChannels;
    if (refusedForItself) return reader ? "the reader opens a recording the conversion refused" : "";
    if (output == nullptr) return {};
    if (!reader) return "the reader refuses a recording the conversion converted: " + reader.Error().message;
    const auto state = report.headerNeverCompleted ? convert::RecordingState::NeverCompleted
                       : report.cutShort           ? convert::RecordingState::Incomplete
                                                   : convert::RecordingState::Whole;
    if (reader->State() != state) return "the reader gives another state than the conversion";
    std::vector<std::int16_t> samples(static_cast<std::size_t>(reader->Frames() * reader->Channels()) + 2);
    const auto read = reader->Read(samples);
    if (!read || *read != reader->Frames()) return "the reader does not read its frames";
    Bytes bytes;
    for (std::size_t i = 0; i < *read * reader->Channels(); ++i) {
        bytes.push_back(static_cast<std::uint8_t>(samples[i] & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((samples[i] >> 8) & 0xFF));
    }
    if (output->size() < 44 || !std::equal(bytes.begin(), bytes.end(), output->begin() + 44, output->end())) {
        return "the reader gives other samples than the conversion";
    }
    return {};
}

// Names of everything in `folder` (hidden temporary files included).
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    return names;
}

// What a finished output must look like: a 44-byte header that describes
// exactly the audio after it, in whole frames.
std::string CheckOutput(const Bytes& wav, const convert::ConversionSettings& settings,
                        std::uint64_t reportedBytes, bool oneChannel) {
    if (wav.size() < 44) return "output shorter than its header";
    if (std::memcmp(wav.data(), "RIFF", 4) != 0 || std::memcmp(wav.data() + 8, "WAVEfmt ", 8) != 0 ||
        std::memcmp(wav.data() + 36, "data", 4) != 0) {
        return "output header ids wrong";
    }
    if (Get32(wav, 4) != wav.size() - 8 || Get32(wav, 40) != wav.size() - 44 || Get32(wav, 16) != 16) {
        return "output header sizes do not match the file";
    }
    if (reportedBytes != wav.size() - 44) return "reported output bytes differ from the file";
    const std::uint16_t tag = Get16(wav, 20);
    const std::uint16_t channels = Get16(wav, 22);
    const std::uint16_t blockAlign = Get16(wav, 32);
    const std::uint16_t bits = Get16(wav, 34);
    const std::uint16_t expectedTag = settings.encoding == convert::OutputEncoding::ALaw    ? 6
                                      : settings.encoding == convert::OutputEncoding::MuLaw ? 7
                                                                                            : 1;
    if (tag != expectedTag || bits != (expectedTag == 1 ? 16 : 8)) return "output encoding differs from the settings";
    if (channels != 1 && channels != 2) return "output channel count not 1 or 2";
    if (oneChannel && channels != 1) return "one-channel output with two channels";
    if (Get32(wav, 24) != 8000 || blockAlign != channels * bits / 8 || Get32(wav, 28) != 8000u * blockAlign) {
        return "output format fields inconsistent";
    }
    // Whole frames only: 80 (G.729A) or 240 (G.723.1) samples per channel.
    if ((wav.size() - 44) % (80u * blockAlign) != 0) return "output holds a partial frame";
    return {};
}

// The outputs of a split two-channel recording against the same recording
// converted whole into `wholeFolder`: each holds one channel of it, sample
// for sample, and the report counts the audio of both.
std::string CheckSplitOutputs(const fs::path& source, const fs::path& wholeFolder, const Bytes& first,
                              const Bytes& second, const convert::ConversionSettings& settings,
                              const convert::ConvertReport& report) {
    if (first.size() != second.size()) return "split outputs of different lengths";
    if (std::string problem = CheckOutput(first, settings, first.size() - 44, true); !problem.empty()) return problem;
    if (std::string problem = CheckOutput(second, settings, second.size() - 44, true); !problem.empty()) {
        return problem;
    }
    if (report.outputBytes != first.size() + second.size() - 88) return "reported output bytes differ from the files";
    convert::ConversionSettings whole = settings;
    whole.splitChannels = false;
    const convert::ConvertReport wholeReport = convert::ConvertRecording(source, "rec.wav", wholeFolder, whole);
    if (!wholeReport.Converted()) return "converted split but not whole: " + wholeReport.reason;
    const Bytes both = ReadFile(wholeFolder / "rec.wav");
    std::error_code ignored;
    fs::remove_all(wholeFolder, ignored);
    const std::size_t sampleBytes = Get16(first, 32);
    if (both.size() - 44 != 2 * (first.size() - 44) || Get16(both, 22) != 2) {
        return "split outputs and the whole output differ in length or channels";
    }
    for (std::size_t at = 44, pair = 44; at < first.size(); at += sampleBytes, pair += 2 * sampleBytes) {
        if (std::memcmp(first.data() + at, both.data() + pair, sampleBytes) != 0 ||
            std::memcmp(second.data() + at, both.data() + pair + sampleBytes, sampleBytes) != 0) {
            return "a split output differs from its channel of the whole output";
        }
    }
    return {};
}

// A recording whose header was never completed is converted to the end of
// the file: with a block more appended, its output is the same audio and
// that block's frames after it.
std::string CheckTakenToTheEnd(const fs::path& source, const Bytes& recording, const fs::path& outputFolder,
                               const convert::ConversionSettings& settings, const Bytes& output) {
    Bytes longer = recording;
    longer.resize(longer.size() + 200, 0); // whole frames for one or two channels of either codec
    WriteFile(source, longer);
    const convert::ConvertReport report = convert::ConvertRecording(source, "rec.wav", outputFolder, settings);
    WriteFile(source, recording);
    // Appended bytes may complete a chunk list after an empty data chunk.
    if (!report.Converted() || !report.headerNeverCompleted) return {};
    const Bytes grown = ReadFile(outputFolder / "rec.wav");
    if (grown.size() <= output.size() || !std::equal(output.begin() + 44, output.end(), grown.begin() + 44)) {
        return "a recording never completed is not taken to the end of the file";
    }
    return {};
}

// The conversion of `source` again with every WAV encoding taken for
// recordings: a recording the first one converted (`report`, `outputs`)
// gives the same outputs but for the marked header; one it refused is
// refused again; anything else leaves no more than the outputs it reports.
std::string CheckEveryEncoding(const fs::path& source, const Bytes& recording, const fs::path& outputFolder,
                               convert::ConversionSettings settings, const convert::ConvertReport& report,
                               const std::vector<Bytes>& outputs) {
    settings.allEncodings = true;
    const convert::ConvertReport all = convert::ConvertRecording(source, "rec.wav", outputFolder, settings);
    if (ReadFile(source) != recording) return "with every encoding: the recording was changed";
    auto entries = Entries(outputFolder);
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> reported;
    for (const auto& output : all.outputs) reported.push_back(output.filename().string());
    std::sort(reported.begin(), reported.end());
    if (entries != (all.Converted() ? reported : std::vector<std::string>{})) {
        return "with every encoding: the output folder holds other files than the outputs reported";
    }
    if (report.outcome == convert::ConvertOutcome::Failed && all.Converted()) {
        return "with every encoding: a refused recording converts";
    }
    if (!report.Converted()) return {};
    if (!all.Converted() || all.outputs.size() != outputs.size()) return "with every encoding: a recording is refused";
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Bytes marked = ReadFile(all.outputs[i]);
        if (!convert::CarriesOutputMark(marked) || marked.size() != outputs[i].size() + convert::kOutputMarkBytes ||
            !std::equal(outputs[i].begin() + 44, outputs[i].end(), marked.begin() + 76)) {
            return "with every encoding: another output than without";
        }
    }
    return {};
}

} // namespace

std::string ConvertOneRecording(std::span<const std::uint8_t> input, const fs::path& workFolder) {
    if (input.empty()) return {};
    const std::uint8_t options = input[0];
    const auto recording = input.subspan(1);
    const fs::path source = workFolder / "in" / "rec.wav";
    const fs::path outputFolder = workFolder / "out";
    const fs::path output = outputFolder / "rec.wav";
    static constexpr std::array<std::uint8_t, 3> kOlder{'o', 'l', 'd'};

    const Bytes recordingBytes(recording.begin(), recording.end());
    WriteFile(source, recordingBytes);
    const bool older = (options & 8) != 0;
    if (older) {
        WriteFile(output, Bytes(kOlder.begin(), kOlder.end()));
    }
    convert::ConversionSettings settings;
    settings.splitChannels = (options & 16) != 0;
    settings.monoOutput = (options & 1) != 0 && !settings.splitChannels;
    // 0 and 3 both give PCM, as the inputs kept so far were made with.
    constexpr std::array kEncodings{convert::OutputEncoding::Pcm16, convert::OutputEncoding::ALaw,
                                    convert::OutputEncoding::MuLaw, convert::OutputEncoding::Pcm16};
    settings.encoding = kEncodings[(options >> 1) & 3];

    const convert::ConvertReport report = convert::ConvertRecording(source, "rec.wav", outputFolder, settings);
    const bool converted = report.Converted();
    // The outputs as this conversion wrote them (the checks below convert again).
    std::vector<Bytes> outputs;
    if (converted) {
        for (const auto& path : report.outputs) outputs.push_back(ReadFile(path));
    }
    // A split recording's outputs; none when it was written whole.
    const bool split = converted && report.outputs.size() == 2;

    std::string problem;
    std::vector<std::string> expected;
    if (split) {
        expected = {"rec-1.wav", "rec-2.wav"};
    } else if (converted) {
        expected = {"rec.wav"};
    }
    if (older && !converted) expected.push_back("rec.wav");
    if (older && split) expected.push_back("rec.wav");
    auto entries = Entries(outputFolder);
    std::sort(entries.begin(), entries.end());
    std::sort(expected.begin(), expected.end());
    if (!converted && report.reason.empty()) {
        problem = "failure without a reason";
    } else if (ReadFile(source) != recordingBytes) {
        problem = "the recording was changed";
    } else if (converted && report.outputs.size() != 1 && !split) {
        problem = "converted with " + std::to_string(report.outputs.size()) + " outputs";
    } else if (entries != expected) {
        const auto stray = std::find_if(entries.begin(), entries.end(), [&](const std::string& name) {
            return std::find(expected.begin(), expected.end(), name) == expected.end();
        });
        problem = stray != entries.end() ? "stray file left in the output folder: " + *stray
                                         : "an output is missing from the output folder";
    } else if (older && (!converted || split) && ReadFile(output) != Bytes(kOlder.begin(), kOlder.end())) {
        problem = "a conversion changed a file it does not write";
    } else if (split) {
        const Bytes first = ReadFile(outputFolder / "rec-1.wav");
        const Bytes second = ReadFile(outputFolder / "rec-2.wav");
        problem = CheckSplitOutputs(source, workFolder / "whole", first, second, settings, report);
        if (problem.empty()) {
            const convert::ConvertReport again = convert::ConvertRecording(source, "rec.wav", outputFolder, settings);
            if (!again.Converted()) {
                problem = "the second conversion failed: " + again.reason;
            } else if (ReadFile(outputFolder / "rec-1.wav") != first || ReadFile(outputFolder / "rec-2.wav") != second) {
                problem = "the second conversion gave other outputs";
            }
        }
    } else if (converted) {
        const Bytes first = ReadFile(output);
        problem = CheckOutput(first, settings, report.outputBytes, settings.monoOutput || settings.splitChannels);
        // The output depends on the recording alone, never on what was
        // converted before it.
        if (problem.empty()) {
            const convert::ConvertReport again = convert::ConvertRecording(source, "rec.wav", outputFolder, settings);
            if (!again.Converted()) {
                problem = "the second conversion failed: " + again.reason;
            } else if (ReadFile(output) != first) {
                problem = "the second conversion gave another output";
            }
        }
        if (problem.empty() && report.headerNeverCompleted) {
            problem = CheckTakenToTheEnd(source, recordingBytes, outputFolder, settings, first);
        }
    }
    if (problem.empty()) {
        const bool kept = converted && !split && !settings.monoOutput && settings.encoding == convert::OutputEncoding::Pcm16;
        problem = CheckReader(recordingBytes, report, kept ? &outputs.front() : nullptr);
    }
    std::error_code ignored;
    if (problem.empty() && (options & 32) != 0) {
        problem = CheckEveryEncoding(source, recordingBytes, workFolder / "all", settings, report, outputs);
        fs::remove_all(workFolder / "all", ignored);
    }
    for (const char* name : {"rec.wav", "rec-1.wav", "rec-2.wav"}) fs::remove(outputFolder / name, ignored);
    fs::remove_all(workFolder / "whole", ignored);
    return problem;
}

namespace {

// Decoder k of `streams` decodes the stream from frame k on (wrapping
// round), frame by frame, and a new decoder decodes it again in runs that
// end after each frame i where endsRun(i) holds: alone (DecodeFrames) or,
// for several streams, all together (DecodeFrameGroup). Each decoder's runs
// must give what DecodeFrame gives frame by frame. frame(i) is frame i of
// the stream, erased(i) its erasure flag.
template <typename Decoder, std::size_t kFrameBytes, std::size_t kFrameSamples, typename Frame, typename Erased,
          typename EndsRun>
std::string RunsDecodeAsFrames(std::size_t frames, std::size_t streams, Frame&& frame, Erased&& erased,
                               EndsRun&& endsRun) {
    std::vector<std::vector<std::uint8_t>> bytes(streams);
    std::vector<std::unique_ptr<bool[]>> flags(streams);
    std::vector<std::vector<std::int16_t>> expected(streams), decoded(streams);
    std::vector<std::unique_ptr<Decoder>> decoders;
    std::vector<Decoder*> group;
    for (std::size_t k = 0; k < streams; ++k) {
        flags[k] = std::make_unique<bool[]>(frames);
        Decoder alone;
        expected[k].resize(frames * kFrameSamples);
        decoded[k].resize(frames * kFrameSamples);
        for (std::size_t i = 0; i < frames; ++i) {
            const std::size_t at = (i + k) % frames;
            bytes[k].insert(bytes[k].end(), frame(at).begin(), frame(at).end());
            flags[k][i] = erased(at);
            const auto pcm = std::span(expected[k]).subspan(i * kFrameSamples).template first<kFrameSamples>();
            alone.DecodeFrame(frame(at), pcm, erased(at));
        }
        decoders.push_back(std::make_unique<Decoder>());
        group.push_back(decoders.back().get());
    }
    std::vector<typename Decoder::FrameRun> runs(streams);
    for (std::size_t start = 0; start < frames;) {
        std::size_t end = start + 1;
        while (end < frames && !endsRun(end - 1)) ++end;
        const std::size_t count = end - start;
        for (std::size_t k = 0; k < streams; ++k) {
            runs[k] = {std::span<const std::uint8_t>(bytes[k]).subspan(start * kFrameBytes, count * kFrameBytes),
                       std::span(decoded[k]).subspan(start * kFrameSamples, count * kFrameSamples),
                       std::span<const bool>(flags[k].get() + start, count)};
        }
        if (streams == 1) {
            decoders[0]->DecodeFrames(runs[0].frames, runs[0].pcm, runs[0].erased);
        } else {
            Decoder::DecodeFrameGroup(group, runs);
        }
        start = end;
    }
    for (std::size_t k = 0; k < streams; ++k) {
        if (decoded[k] != expected[k]) {
            return "decoder " + std::to_string(k) + " of " + std::to_string(streams) +
                   " decoding runs differs from decoding frame by frame";
        }
    }
    return {};
}

} // namespace

std::string DecodeG729Frames(std::span<const std::uint8_t> input) {
    constexpr std::size_t kRecord = 1 + g729a::kFrameBytes;
    const std::size_t frames = input.size() / kRecord;
    auto fresh = std::make_unique<g729a::G729Decoder>();
    auto reused = std::make_unique<g729a::G729Decoder>();

    std::array<std::int16_t, g729a::kFrameSamples> pcm{};
    std::array<std::int16_t, g729a::kFrameSamples> other{};
    auto frame = [&](std::size_t i) {
        return std::span<const std::uint8_t, g729a::kFrameBytes>(input.data() + i * kRecord + 1, g729a::kFrameBytes);
    };
    auto bad = [&](std::size_t i) { return (input[i * kRecord] & 1) != 0; };

    // The second decoder first decodes the stream with the flags inverted,
    // then is reset: from then on it must decode exactly as a new one.
    for (std::size_t i = 0; i < frames; ++i) reused->DecodeFrame(frame(i), other, !bad(i));
    reused->Reset();
    for (std::size_t i = 0; i < frames; ++i) {
        fresh->DecodeFrame(frame(i), pcm, bad(i));
        reused->DecodeFrame(frame(i), other, bad(i));
        if (pcm != other) return "a reset decoder differs from a new one at frame " + std::to_string(i);
    }
    if (frames == 0) return {};

    // Runs of frames, alone and grouped: they end after each frame whose
    // flags have bit 1 set; the first flags byte picks how many decoders go
    // together.
    const std::size_t streams = std::min<std::size_t>(1 + ((input[0] >> 4) & 3), frames);
    return RunsDecodeAsFrames<g729a::G729Decoder, g729a::kFrameBytes, g729a::kFrameSamples>(
        frames, streams, frame, bad, [&](std::size_t i) { return (input[i * kRecord] & 2) != 0; });
}

std::string DecodeG7231Slots(std::span<const std::uint8_t> input) {
    const std::size_t slots = input.size() / g7231::kSlotBytes;
    if (slots == 0) return {};
    auto slot = [&](std::size_t i) {
        return input.subspan(i * g7231::kSlotBytes).first<g7231::kSlotBytes>();
    };
    // Runs and groups, as for G.729A: the last two bytes of each slot, which
    // silence frames leave zero, mark the frame erased (bit 6 of both) and
    // end a run (bit 7 of the last); bits 2-3 of the first byte pick how many
    // decoders go together.
    const std::size_t streams = std::min<std::size_t>(1 + ((input[0] >> 2) & 3), slots);
    return RunsDecodeAsFrames<g7231::G7231Decoder, g7231::kSlotBytes, g7231::kFrameSamples>(
        slots, streams, slot, [&](std::size_t i) { return (slot(i)[18] & slot(i)[19] & 0x40) != 0; },
        [&](std::size_t i) { return (slot(i)[19] & 0x80) != 0; });
}

} // namespace corvane::fuzz
