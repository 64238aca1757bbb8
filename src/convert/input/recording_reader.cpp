#include "convert/input/recording_reader.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "convert/input/block.h"
#include "convert/input/block_pieces.h"
#include "codecs/g7231/g7231_decoder.h"
#include "codecs/g729a/g729_decoder.h"
#include "convert/input/recording_header.h"
#include "platform/file.h"

namespace corvane::convert {

struct RecordingReader::Reading {
    explicit Reading(platform::InputFile opened) : file(std::move(opened)) {}

    platform::InputFile file;
    SpeechCodec codec = SpeechCodec::G729A;
    std::uint16_t channels = 0;
    std::uint64_t frames = 0;
    RecordingState state = RecordingState::Whole;
    std::string headerNote;
    std::uint64_t fileSize = 0;
    // The audio of every data chunk, one after another.
    std::optional<DataChunks> audio;

    // The audio: whole frames of every channel, read in pieces of whole
    // blocks and decoded a block at a time.
    std::uint64_t inputBytes = 0;
    BlockPieces pieces;
    // A failure ends the reading: every later Read gives it again.
    std::optional<Failure> failure;

    std::array<g729a::G729Decoder, 2> g729;
    std::array<g7231::G7231Decoder, 2> g7231;
    BlockRound round{1};
    BlockRuns runs;
    // The samples of the block decoded last that are not read yet.
    std::array<std::int16_t, kLargestBlockSamples> pcm{};
    std::size_t pcmStart = 0;
    std::size_t pcmEnd = 0;

    Status Begin();
    Status DecodeNextBlock();
};

namespace {

Failure Unreadable(const platform::FileError& error) {
    return FailureOf(error, FailureReason::SourceUnreadable);
}

Failure NoMemory() { return Failure{ENOMEM, "out of memory", FailureReason::OutOfMemory}; }

} // namespace

// The header judged as a run judges it, then the audio's extent: as the
// conversion plans it (PlanFor), every whole frame, of two channels every
// whole pair.
Status RecordingReader::Reading::Begin() {
    fileSize = file.Size();
    const Result<RecordingHeader> header = ReadRecordingHeader(file);
    if (!header) {
        Failure refusal = header.Error();
        refusal.reason = FailureReason::NotARecording;
        return refusal;
    }
    if (!IsSpeechFormat(header->formatTag)) {
        if (header->fromChunkList) {
            return Failure{0, PassOverReason(header->formatTag, RecordingKinds::Speech), FailureReason::NotARecording};
        }
        return Failure{0, "not a RIFF/WAVE recording: " + header->problem, FailureReason::NotARecording};
    }
    if (header->channels != 1 && header->channels != 2) {
        return Failure{0, "unsupported channel count " + std::to_string(header->channels),
                       FailureReason::UnsupportedChannels};
    }
    if (!header->data) return Failure{0, header->problem, FailureReason::NotARecording};

    headerNote = header->problem;
    codec = header->formatTag == kFormatTagG729A ? SpeechCodec::G729A : SpeechCodec::G7231;
    channels = header->channels;
    audio = *header->data;
    const std::uint64_t held = audio->HeldBytes(fileSize);
    state = audio->neverCompleted          ? RecordingState::NeverCompleted
            : audio->StatedBytes() > held ? RecordingState::Incomplete
                                          : RecordingState::Whole;
    const bool isG729 = codec == SpeechCodec::G729A;
    const std::uint64_t frameBytes = isG729 ? g729a::kFrameBytes : g7231::kSlotBytes;
    const std::uint64_t frameSamples = isG729 ? g729a::kFrameSamples : g7231::kFrameSamples;
    const std::uint64_t framesPerChannel = held / (frameBytes * channels);
    inputBytes = framesPerChannel * frameBytes * channels;
    frames = framesPerChannel * frameSamples;

    // Pieces as the conversion reads them.
    pieces = BlockPieces(kChannelBlockBytes * channels, inputBytes);
    return {};
}

Status RecordingReader::Reading::DecodeNextBlock() {
    const auto next = pieces.Next(*audio, file, fileSize);
    if (!next) return Failure{0, "the recording shrank while it was read", FailureReason::SourceChanged};
    const std::span<const std::uint8_t> block = *next;
    round.Clear();
    if (codec == SpeechCodec::G729A) {
        round.Add(block, channels, g729, runs);
    } else {
        round.Add(block, channels, g7231, runs);
    }
    round.Decode();
    pcmStart = 0;
    pcmEnd = JoinBlock(runs, pcm, false) / 2;
    return {};
}

RecordingReader::RecordingReader(std::unique_ptr<Reading> reading) : reading_(std::move(reading)) {}
RecordingReader::RecordingReader(RecordingReader&&) noexcept = default;
RecordingReader& RecordingReader::operator=(RecordingReader&&) noexcept = default;
RecordingReader::~RecordingReader() = default;

Result<RecordingReader> RecordingReader::Open(const std::filesystem::path& path) {
    auto opened = platform::InputFile::Open(path);
    if (!opened) {
        const int error = opened.Error().code;
        return Failure{error, "cannot open the recording: " + platform::ErrorText(error),
                       FailureReason::SourceUnreadable};
    }
    return Begin(std::move(*opened));
}

Result<RecordingReader> RecordingReader::Open(std::span<const std::uint8_t> bytes) {
    return Begin(platform::InputFile::InMemory(bytes));
}

Result<RecordingReader> RecordingReader::Begin(platform::InputFile file) {
    try {
        auto reading = std::make_unique<Reading>(std::move(file));
        if (Status begun = reading->Begin(); !begun) return begun.Error();
        return RecordingReader(std::move(reading));
    } catch (const platform::FileError& e) {
        return Unreadable(e);
    } catch (const std::bad_alloc&) {
        return NoMemory();
    }
}

SpeechCodec RecordingReader::Codec() const { return reading_->codec; }
std::uint16_t RecordingReader::Channels() const { return reading_->channels; }
std::uint32_t RecordingReader::Rate() const { return kOutputSampleRate; }
std::uint64_t RecordingReader::Frames() const { return reading_->frames; }
RecordingState RecordingReader::State() const { return reading_->state; }
const std::string& RecordingReader::HeaderNote() const { return reading_->headerNote; }

Result<std::size_t> RecordingReader::Read(std::span<std::int16_t> samples) {
    Reading& r = *reading_;
    if (r.failure) return *r.failure;
    const std::size_t wanted = samples.size() / r.channels * r.channels;
    std::size_t written = 0;
    try {
        while (written < wanted) {
            if (r.pcmStart == r.pcmEnd) {
                if (!r.pieces.Left()) break;
                if (Status decoded = r.DecodeNextBlock(); !decoded) {
                    r.failure = decoded.Error();
                    return *r.failure;
                }
            }
            const std::size_t count = std::min(wanted - written, r.pcmEnd - r.pcmStart);
            std::copy_n(r.pcm.begin() + static_cast<std::ptrdiff_t>(r.pcmStart), count,
                        samples.begin() + static_cast<std::ptrdiff_t>(written));
            r.pcmStart += count;
            written += count;
        }
    } catch (const platform::FileError& e) {
        r.failure = Unreadable(e);
        return *r.failure;
    }
    return written / r.channels;
}

} // namespace corvane::convert
