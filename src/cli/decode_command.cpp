#include "cli/decode_command.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/report_text.h"
#include "codecs/g7231/g7231_decoder.h"
#include "codecs/g729a/g729_decoder.h"
#include "convert/output/wave_writer.h"
#include "convert/recording_guard.h"
#include "platform/file.h"
#include "platform/path.h"

namespace corvane::cli {

namespace {

// For refusals made before the output is opened; later failures give 1.
constexpr int kUsageError = 2;

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "corvane2wav decode: %s\n", message.c_str());
    return status;
}

// A view, not a copy: the bytes are in the host's order and valid only as long as the samples.
std::span<const std::uint8_t> AsBytes(std::span<const std::int16_t> samples) {
    return {reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes()};
}

// Decodes whole frames of `FrameBytes` from `input` and appends their
// samples to `writer`. The input is read in blocks of whole frames (a read
// returns fewer bytes only at the end of the file), handed to `decode` in
// runs of up to `RunFrames` frames, as a conversion decodes a block; a
// trailing partial frame is dropped.
template <std::size_t FrameBytes, std::size_t FrameSamples, std::size_t RunFrames, typename Decode>
bool DecodeStream(platform::InputFile& input, convert::WaveFileWriter& writer, Decode decode) {
    constexpr std::size_t kRunsPerRead = (std::size_t{64} * 1024) / (FrameBytes * RunFrames);
    std::vector<std::uint8_t> block(kRunsPerRead * RunFrames * FrameBytes);
    std::array<std::int16_t, RunFrames * FrameSamples> pcm{};
    for (;;) {
        const std::size_t got = input.Read(block);
        const std::size_t frames = got / FrameBytes;
        for (std::size_t first = 0; first < frames; first += RunFrames) {
            const std::size_t count = std::min(RunFrames, frames - first);
            const std::span<std::int16_t> samples(pcm.data(), count * FrameSamples);
            decode(std::span<const std::uint8_t>(block.data() + first * FrameBytes, count * FrameBytes), samples);
            if (!writer.Write(AsBytes(samples))) return false;
        }
        if (got < block.size()) return true;
    }
}

} // namespace

int RunDecode(const DecodeOptions& options) {
    const std::filesystem::path inputPath = platform::Utf8ToPath(options.input);
    const std::filesystem::path outputPath = platform::Utf8ToPath(options.output);

    auto input = platform::InputFile::Open(inputPath);
    if (!input) {
        return Fail(kUsageError, "cannot read " + DisplayText(platform::PathToUtf8(inputPath)) + ": " +
                                     platform::ErrorText(input.Error().code));
    }
    // The output replaces whatever its name holds: never the input itself,
    // whatever name (or link) leads to it.
    if (platform::IdentityOf(outputPath) == input->Identity()) {
        return Fail(kUsageError, "OUTPUT " + DisplayText(platform::PathToUtf8(outputPath)) + " is the INPUT file itself");
    }

    try {
        convert::WaveFileWriter writer;
        std::filesystem::path folder = outputPath.parent_path();
        if (folder.empty()) folder = ".";
        if (const auto opened = writer.Open(folder, outputPath, convert::GuardRecordings()); !opened) {
            // The system's reason, or what stands at the name (a device, a
            // FIFO, a folder...), which is never replaced.
            const auto& failure = opened.Error();
            return Fail(1, "cannot create " + DisplayText(platform::PathToUtf8(outputPath)) + ": " +
                               DisplayText(failure.code != 0 ? platform::ErrorText(failure.code) : failure.message));
        }
        writer.SetFormat({1, 1, 8000, 16000, 2, 16});

        bool ok = false;
        if (options.codec == Codec::G729A) {
            g729a::G729Decoder decoder;
            // Like the reference decoder, the LSP warnings go to standard
            // output; this command prints nothing else there.
            decoder.SetDiagnosticHook([](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); });
            ok = DecodeStream<g729a::kFrameBytes, g729a::kFrameSamples, 10>(
                *input, writer, [&](auto frames, auto pcm) { decoder.DecodeFrames(frames, pcm); });
        } else {
            g7231::G7231Decoder decoder;
            ok = DecodeStream<g7231::kSlotBytes, g7231::kFrameSamples, 5>(
                *input, writer, [&](auto frames, auto pcm) { decoder.DecodeFrames(frames, pcm); });
        }
        if (!ok || !writer.Finish()) return Fail(1, "cannot write " + DisplayText(platform::PathToUtf8(outputPath)));
    } catch (const platform::FileError& e) {
        return Fail(1, std::string(e.what()));
    }
    return 0;
}

} // namespace corvane::cli
