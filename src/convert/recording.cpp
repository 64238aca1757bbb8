#include "convert/recording.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "codecs/g7231/g7231_decoder.h"
#include "codecs/g729a/g729_decoder.h"
#include "convert/block.h"
#include "convert/g711.h"
#include "convert/wave_writer.h"
#include "platform/file.h"

namespace corvane::convert {

static_assert(std::endian::native == std::endian::little, "PCM blocks are written as they lie in memory");

namespace {

constexpr std::uint16_t kTagG729A = 0x0083;
constexpr std::uint16_t kTagG7231 = 0xA100;
constexpr std::uint64_t kOutputRate = 8000;

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

std::string Hex16(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// Where the format record and the audio are, and how they were found.
struct Layout {
    std::uint64_t formatPosition = 0;
    std::uint64_t dataPosition = 0; // first audio byte
    std::uint32_t dataSize = 0;
    bool dataFound = false;
    bool fromChunkList = false; // a well-formed RIFF/WAVE chunk list named both
};

struct FormatRecord {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
};

// Walks the RIFF chunk list by id and size (odd sizes padded) for the "fmt "
// and "data" chunks. Chunks after the data chunk are never looked at.
std::optional<Layout> FindChunks(platform::InputFile& source, std::uint64_t fileSize) {
    std::array<std::uint8_t, 12> riff{};
    source.Seek(0);
    if (source.Read(riff) != riff.size() || std::memcmp(riff.data(), "RIFF", 4) != 0 ||
        std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> format;
    std::uint64_t position = 12;
    while (position + 8 <= fileSize) {
        std::array<std::uint8_t, 8> header{};
        source.Seek(position);
        if (source.Read(header) != header.size()) break;
        const std::uint32_t size = Get32(header.data() + 4);
        if (std::memcmp(header.data(), "fmt ", 4) == 0 && !format) {
            if (size < 16) break; // too short to be a format chunk
            format = position;
        } else if (std::memcmp(header.data(), "data", 4) == 0) {
            if (!format) break;
            return Layout{*format, position + 8, size, true, true};
        }
        position += 8 + std::uint64_t{size} + (size & 1u);
    }
    return std::nullopt;
}

// The older rules, for files whose chunk list cannot be walked: the first
// chunk is the format chunk when its id begins with f, m or t, the second
// one otherwise; the data chunk is the first 4-byte group after the format
// chunk whose first byte is d, a or t. Positions never wrap around: an
// absurd size points past the end of the file, where nothing is found.
std::optional<Layout> GuessChunks(platform::InputFile& source, std::string& reason) {
    std::array<std::uint8_t, 20> start{};
    source.Seek(0);
    if (source.Read(start) == 0) {
        reason = "empty file";
        return std::nullopt;
    }
    Layout layout;
    const std::uint8_t first = start[12];
    const std::uint64_t formatPosition =
        (first == 'f' || first == 'm' || first == 't') ? 12u : std::uint64_t{Get32(&start[16])} + 20u;
    layout.formatPosition = formatPosition;
    std::array<std::uint8_t, 24> record{};
    source.Seek(formatPosition);
    std::uint64_t position = formatPosition + source.Read(record);
    if (position == formatPosition) {
        reason = "no format chunk";
        return std::nullopt;
    }
    const std::uint32_t formatSize = Get32(&record[4]);
    if (formatSize > 16) {
        position = formatPosition + 8u + formatSize;
        source.Seek(position);
    }

    for (;;) {
        std::array<std::uint8_t, 4> group{};
        const std::size_t got = source.Read(group);
        position += got;
        if (got == 0 || group[0] == 'd' || group[0] == 'a' || group[0] == 't') break;
    }
    std::array<std::uint8_t, 4> size{};
    const std::size_t got = source.Read(size);
    layout.dataFound = got != 0;
    layout.dataSize = Get32(size.data());
    layout.dataPosition = position + got;
    return layout;
}

WaveFormat OutputFormat(std::uint16_t channels, OutputEncoding encoding) {
    const bool companded = encoding == OutputEncoding::ALaw || encoding == OutputEncoding::MuLaw;
    WaveFormat format;
    format.formatTag = encoding == OutputEncoding::ALaw ? 6 : encoding == OutputEncoding::MuLaw ? 7 : 1;
    format.channels = channels;
    format.samplesPerSecond = kOutputRate;
    format.bitsPerSample = companded ? 8 : 16;
    format.blockAlign = static_cast<std::uint16_t>(channels * (format.bitsPerSample / 8));
    format.averageBytesPerSecond = static_cast<std::uint32_t>(kOutputRate * format.blockAlign);
    return format;
}

// Decoders of one recording, one per channel, fresh for every file.
struct Decoders {
    std::array<g729a::G729Decoder, 2> g729;
    std::array<g7231::G7231Decoder, 2> g7231;
};

class Conversion {
public:
    Conversion(const std::filesystem::path& sourcePath, const std::filesystem::path& outputPath,
               const std::filesystem::path& outputFolder, const ConversionSettings& settings, ConvertReport& report)
        : sourcePath_(sourcePath), outputPath_(outputPath), outputFolder_(outputFolder), settings_(settings),
          report_(report) {}

    bool Run();

private:
    bool Fail(std::string reason, ConvertOutcome outcome = ConvertOutcome::Failed) {
        report_.outcome = outcome;
        report_.reason = std::move(reason);
        return false;
    }
    bool ConvertBlocks(platform::InputFile& source, const Layout& layout, bool g729, std::uint16_t channels,
                       std::uint64_t fileSize);

    const std::filesystem::path& sourcePath_;
    const std::filesystem::path outputPath_;
    const std::filesystem::path& outputFolder_;
    const ConversionSettings& settings_;
    ConvertReport& report_;
    WaveFileWriter writer_;
};

bool Conversion::Run() {
    CreateFolderPath(outputFolder_);

    int error = 0;
    auto source = platform::InputFile::Open(sourcePath_, &error);
    if (!source) return Fail(std::string("cannot open: ") + platform::ErrorText(error));

    // A recording is never written over: refuse an output that is the source.
    const auto sourceIdentity = source->Identity();
    if (platform::IdentityOf(outputPath_) == sourceIdentity) {
        return Fail("the output would replace the recording itself (target folder is the source folder)");
    }

    const std::uint64_t fileSize = source->Size();
    report_.inputBytes = fileSize;
    std::string reason;
    std::optional<Layout> layout = FindChunks(*source, fileSize);
    if (!layout) {
        layout = GuessChunks(*source, reason);
        if (!layout) return Fail(reason);
    }

    std::array<std::uint8_t, 24> record{};
    source->Seek(layout->formatPosition);
    if (source->Read(record) == 0) return Fail("no format chunk");
    const std::uint16_t tag = Get16(&record[8]);
    const std::uint16_t channels = Get16(&record[10]);
    if (tag != kTagG729A && tag != kTagG7231) {
        // A sound WAV file of another kind is passed over; anything else is
        // a damaged or foreign file.
        if (layout->fromChunkList) {
            return Fail("not a G.729A or G.723.1 recording (format tag " + Hex16(tag) + ")",
                        ConvertOutcome::NotARecording);
        }
        return Fail("not a RIFF/WAVE recording (format tag " + Hex16(tag) + ")");
    }
    if (channels != 1 && channels != 2) {
        return Fail("unsupported channel count " + std::to_string(channels));
    }

    if (!layout->dataFound) return Fail("no data chunk");

    if (!writer_.Open(outputFolder_, outputPath_)) {
        return Fail("cannot create output: " + platform::ErrorText(writer_.OpenError()));
    }
    const bool mixed = channels == 2 && settings_.monoOutput != 0;
    writer_.SetFormat(OutputFormat(mixed ? 1 : channels, settings_.encoding));

    if (!ConvertBlocks(*source, *layout, tag == kTagG729A, channels, fileSize)) return false;

    // The recording must still be there, the same file, once converted.
    if (platform::IdentityOf(sourcePath_) != sourceIdentity) {
        return Fail("the recording was removed or replaced during conversion");
    }
    if (!writer_.Write({}, true)) return Fail("cannot write the output");
    report_.outcome = ConvertOutcome::Converted;
    return true;
}

bool Conversion::ConvertBlocks(platform::InputFile& source, const Layout& layout, bool g729,
                               std::uint16_t channels, std::uint64_t fileSize) {
    const std::uint64_t blockBytes = kChannelBlockBytes * channels;
    auto decoders = std::make_unique<Decoders>();
    // The decoders' warnings are counted, never printed: standard output
    // belongs to the front end.
    for (auto& decoder : decoders->g729) {
        decoder.SetDiagnosticHook([this](std::string_view) { ++report_.decoderWarnings; });
    }
    std::array<std::uint8_t, 2 * kChannelBlockBytes> input{};
    std::array<std::int16_t, kLargestBlockSamples> pcm{};
    const auto inputBlock = std::span(input).first(blockBytes);
    const bool mix = settings_.monoOutput != 0;

    std::uint64_t consumed = 0;
    source.Seek(layout.dataPosition);
    while (consumed + blockBytes <= layout.dataSize) {
        const std::size_t got = source.Read(inputBlock);
        if (got < blockBytes) {
            // A short read inside what the file held when it was opened means
            // the file shrank under us; past it, the recording simply ends
            // before its data size says (a recorder that stopped mid-call).
            if (layout.dataPosition + consumed + got < fileSize) {
                return Fail("the recording shrank during conversion");
            }
            report_.reason = "the recording ends before its data size";
            break;
        }
        consumed += blockBytes;

        std::size_t byteCount = 0;
        if (g729) {
            if (channels == 2) {
                DecodeStereoG729Block(inputBlock, pcm, mix, decoders->g729[0], decoders->g729[1], byteCount);
            } else {
                DecodeMonoG729Block(inputBlock, pcm, decoders->g729[0], byteCount);
            }
        } else if (channels == 2) {
            DecodeStereoG7231Block(inputBlock, pcm, mix, decoders->g7231[0], decoders->g7231[1], byteCount);
        } else {
            DecodeMonoG7231Block(inputBlock, pcm, decoders->g7231[0], byteCount);
        }

        auto* bytes = reinterpret_cast<std::uint8_t*>(pcm.data());
        if (settings_.encoding == OutputEncoding::ALaw) {
            byteCount = EncodeALaw(bytes, byteCount, bytes);
        } else if (settings_.encoding == OutputEncoding::MuLaw) {
            byteCount = EncodeMuLaw(bytes, byteCount, bytes);
        }
        if (!writer_.Write(std::span<const std::uint8_t>(bytes, byteCount), false)) {
            return Fail("cannot write the output");
        }
        report_.outputBytes += byteCount;
    }
    return true;
}

} // namespace

bool ConvertRecording(const std::filesystem::path& sourcePath, const std::filesystem::path& fileName,
                      const std::filesystem::path& outputFolder, const ConversionSettings& settings,
                      ConvertReport* report) {
    ConvertReport local;
    ConvertReport& out = report ? *report : local;
    out = ConvertReport{};
    try {
        Conversion conversion(sourcePath, outputFolder / fileName, outputFolder, settings, out);
        return conversion.Run();
    } catch (const platform::FileError& e) {
        out.outcome = ConvertOutcome::Failed;
        out.reason = e.what();
    } catch (const std::bad_alloc&) {
        out.outcome = ConvertOutcome::Failed;
        out.reason = "out of memory";
    }
    return false;
}

} // namespace corvane::convert
