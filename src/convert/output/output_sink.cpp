#include "convert/output/output_sink.h"

#include <algorithm>
#include <iterator>
#include <bit>
#include <string>

#include "convert/output/info_list.h"
#include "convert/output/wave_writer.h"
#include "encoded_writer.h"
#include "g711.h"
#include "resampler.h"

namespace corvane::convert {

static_assert(std::endian::native == std::endian::little, "PCM blocks are written as they lie in memory");

namespace {

class WavSink final : public OutputSink {
public:
    WavSink(OutputEncoding encoding, bool marked) : encoding_(encoding), marked_(marked) {}

    Status Open(const std::filesystem::path& folder, const std::filesystem::path& path, std::uint16_t channels,
                std::uint32_t rate, std::optional<platform::FileTime> time, const ReplaceCheck& check) override {
        if (Status opened = writer_.Open(folder, path, check, marked_); !opened) return opened;
        writer_.SetFormat(WavFormat(channels, encoding_, rate));
        writer_.SetModificationTime(time);
        return {};
    }

    Status Write(std::span<std::int16_t> samples) override {
        auto* bytes = reinterpret_cast<std::uint8_t*>(samples.data());
        std::size_t outputBytes = samples.size() * 2;
        if (encoding_ == OutputEncoding::ALaw) {
            outputBytes = EncodeALaw(bytes, outputBytes, bytes);
        } else if (encoding_ == OutputEncoding::MuLaw) {
            outputBytes = EncodeMuLaw(bytes, outputBytes, bytes);
        }
        if (Status written = writer_.Write(std::span<const std::uint8_t>(bytes, outputBytes)); !written) {
            return written;
        }
        bytes_ += outputBytes;
        return {};
    }

    Result<SealedOutput> Seal() override { return writer_.Seal(); }
    std::uint64_t Bytes() const override { return bytes_; }
    std::uint64_t FileBytes() const override { return writer_.Header().size() + bytes_ + writer_.TrailerBytes(); }
    void WatchWrites(platform::StreamDigest& digest) override { writer_.WatchWrites(digest); }
    void ExpectBytes(std::uint64_t bytes) override { writer_.ExpectDataSize(bytes); }
    void SetMetadata(const RecordingMetadata& metadata) override { writer_.SetTrailer(InfoListChunk(metadata)); }

private:
    OutputEncoding encoding_;
    bool marked_;
    WaveFileWriter writer_;
    std::uint64_t bytes_ = 0;
};

class EncodedSink final : public OutputSink {
public:
    explicit EncodedSink(OutputFormat format) : format_(format) {}

    Status Open(const std::filesystem::path& folder, const std::filesystem::path& path, std::uint16_t channels,
                std::uint32_t rate, std::optional<platform::FileTime> time, const ReplaceCheck& check) override {
        if (Status opened = writer_.Open(folder, path, check, format_, channels, rate); !opened) return opened;
        writer_.SetModificationTime(time);
        return {};
    }

    Status Write(std::span<std::int16_t> samples) override { return writer_.Write(samples); }

    Result<SealedOutput> Seal() override {
        Result<SealedOutput> sealed = writer_.Seal();
        if (sealed) bytes_ = writer_.BytesWritten();
        return sealed;
    }
    std::uint64_t Bytes() const override { return bytes_; }
    std::uint64_t FileBytes() const override { return bytes_; }
    void WatchWrites(platform::StreamDigest& digest) override { writer_.WatchWrites(digest); }
    void SetMetadata(const RecordingMetadata& metadata) override { writer_.SetTexts(metadata); }

private:
    OutputFormat format_;
    EncodedFileWriter writer_;
    std::uint64_t bytes_ = 0;
};

} // namespace

namespace {

std::unique_ptr<OutputSink> MakeEncodingSink(const ConversionSettings& settings) {
    if (settings.format == OutputFormat::Wav) return std::make_unique<WavSink>(settings.encoding, MarkedOutputs(settings));
    return std::make_unique<EncodedSink>(settings.format);
}

} // namespace

std::unique_ptr<OutputSink> MakeOutputSink(const ConversionSettings& settings) {
    std::unique_ptr<OutputSink> sink = MakeEncodingSink(settings);
    if (settings.outputRate != 0) return MakeResamplingSink(std::move(sink), settings.outputRate);
    return sink;
}

bool OutputFormatHoldsRate(OutputFormat format, std::uint32_t rate) {
    constexpr std::uint32_t kOpusRates[] = {8000, 12000, 16000, 24000, 48000};
    constexpr std::uint32_t kMp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    switch (format) {
    case OutputFormat::Opus: return std::find(std::begin(kOpusRates), std::end(kOpusRates), rate) != std::end(kOpusRates);
    case OutputFormat::Mp3: return std::find(std::begin(kMp3Rates), std::end(kMp3Rates), rate) != std::end(kMp3Rates);
    case OutputFormat::Wav:
    case OutputFormat::Flac: break;
    }
    return true;
}

std::optional<Failure> OutputRefusal(const ConversionSettings& settings, std::uint64_t outputBytes,
                                     std::uint32_t rate) {
    if (settings.format == OutputFormat::Wav) {
        if (outputBytes <= LargestWaveData(MarkedOutputs(settings))) return std::nullopt;
        return Failure{0,
                       "the output would be " + std::to_string(outputBytes) +
                           " bytes of audio, past the 4 GiB size limit of a WAV file",
                       FailureReason::OutputTooLarge};
    }
    // No compressed format reads back as empty everywhere: no file at all.
    if (outputBytes == 0) return Failure{0, EmptyStreamProblem(settings.format), FailureReason::Encoder};
    // A conversion resamples only when --rate asks it to (and then `rate`
    // is the rate asked for).
    if (!OutputFormatHoldsRate(settings.format, rate)) {
        const char* holds = settings.format == OutputFormat::Opus
                                ? "Opus holds only 8, 12, 16, 24 or 48 kHz"
                                : "MP3 holds only 8, 11.025, 12, 16, 22.05, 24, 32, 44.1 or 48 kHz";
        if (settings.outputRate != 0) {
            return Failure{0, "--rate " + std::to_string(rate) + " cannot be written: " + holds + "; no output is written",
                           FailureReason::Encoder};
        }
        return Failure{0,
                       "the recording has " + std::to_string(rate) + " samples per second, and " + holds +
                           ": no output is written (use --format flac or wav to keep its rate)",
                       FailureReason::Encoder};
    }
    return std::nullopt;
}

} // namespace corvane::convert
