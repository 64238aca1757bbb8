#include "convert/recording.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "codecs/g7231/g7231_decoder.h"
#include "codecs/g729a/g729_decoder.h"
#include "block.h"
#include "encoded_writer.h"
#include "g711.h"
#include "recording_header.h"
#include "convert/wave_writer.h"
#include "platform/file.h"
#include "platform/path.h"

namespace corvane::convert {

static_assert(std::endian::native == std::endian::little, "PCM blocks are written as they lie in memory");

namespace {

constexpr std::uint64_t kOutputRate = 8000;
// The largest audio a WAV header's 32-bit sizes can describe.
constexpr std::uint64_t kLargestOutputData = 0xFFFFFFFFull - 36;

std::string Hex16(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// What one recording's audio amounts to.
struct Plan {
    std::uint64_t inputBytes = 0;   // whole frames read from the data chunk
    std::uint64_t outputBytes = 0;  // audio bytes of each output
};

WaveFormat WavFormat(std::uint16_t channels, OutputEncoding encoding) {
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

// One output file: the whole recording (channel 0), or one channel (1 or 2)
// of a two-channel recording that is split.
struct Output {
    unsigned channel = 0;
    std::filesystem::path path;
    WaveFileWriter wav;         // a WAV output
    EncodedFileWriter encoded;  // any other
};

class Conversion {
public:
    Conversion(const RecordingToConvert& recording, ConvertReport& report, PendingOutputs& sealed)
        : sourcePath_(recording.sourcePath), fileName_(recording.fileName), outputFolder_(recording.outputFolder),
          settings_(recording.settings), leaveAlone_(recording.leaveAlone), report_(report), sealed_(sealed) {}
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    // Everything before the audio: the header read, the recording checked,
    // the outputs opened and the decoders made. Fills the report; a failure
    // when the recording is not converted.
    Status Begin();
    // Whether a block of audio is still to come.
    bool BlocksLeft() const { return consumed_ < inputBytes_; }
    // Reads the next block.
    Status ReadBlock();
    // Decodes the block read: its channels are added as runs of their
    // decoders to `round`, decoded by the caller (together with other
    // recordings' blocks) before WriteBlock.
    void DecodeBlock(BlockRound& round);
    // Writes the decoded block to every output.
    Status WriteBlock();
    // Once every block is written: the recording checked again and the
    // outputs sealed.
    Status End();

private:
    static Failure Fail(FailureReason reason, std::string message, int code = 0) {
        return Failure{code, std::move(message), reason};
    }
    Failure PassOver(std::string message) {
        report_.outcome = ConvertOutcome::NotARecording;
        return Failure{0, std::move(message), FailureReason::NotARecording};
    }
    void BeginBlocks();
    bool Wav() const { return settings_.format == OutputFormat::Wav; }
    // Hands every output over to sealed_, whole, or none.
    Status Seal();
    std::span<Output> Outputs() { return std::span(outputs_).first(outputCount_); }
    void Note(const std::string& note) {
        report_.reason += (report_.reason.empty() ? "" : "; ") + note;
    }

    const std::filesystem::path& sourcePath_;
    const std::filesystem::path& fileName_;
    const std::filesystem::path& outputFolder_;
    const ConversionSettings& settings_;
    const LeaveOutputAlone& leaveAlone_;
    ConvertReport& report_;
    PendingOutputs& sealed_;
    std::array<Output, 2> outputs_;
    std::size_t outputCount_ = 0;

    // The audio, read block by block.
    std::optional<platform::InputFile> source_;
    platform::FileIdentity sourceIdentity_{};
    bool g729_ = false;
    std::uint16_t channels_ = 0;
    bool mix_ = false;
    std::unique_ptr<Decoders> decoders_;
    std::uint64_t inputBytes_ = 0;
    std::uint64_t consumed_ = 0;
    std::size_t blockBytes_ = 0;
    std::size_t pieceBytes_ = 0;
    std::size_t largestPiece_ = 0;
    std::vector<std::uint8_t> input_;
    std::span<const std::uint8_t> piece_;
    std::span<const std::uint8_t> block_;
    BlockRuns blockRuns_;
    std::array<std::int16_t, kLargestBlockSamples> pcm_{};
    // One channel of a split block, taken out of the interleaved samples.
    std::array<std::int16_t, kLargestBlockSamples / 2> channelPcm_{};
    std::size_t byteCount_ = 0;
};

// Whether the two channels of a recording are mixed into one.
bool Mixed(std::uint16_t channels, const ConversionSettings& settings) {
    return channels == 2 && settings.monoOutput && !settings.splitChannels;
}

// Whether a recording's two channels go to two outputs.
bool Split(std::uint16_t channels, const ConversionSettings& settings) {
    return channels == 2 && settings.splitChannels;
}

// The channels of each output of a recording with `channels` channels.
std::uint16_t OutputChannels(std::uint16_t channels, const ConversionSettings& settings) {
    return Mixed(channels, settings) || Split(channels, settings) ? 1 : channels;
}

// Every whole frame is converted: the whole blocks, then the whole frames of
// a last, partial block (for two channels, frame pairs, so that both
// channels keep the same length). A trailing part of a frame is left out.
Plan PlanFor(const DataChunk& data, std::uint64_t fileSize, bool g729, std::uint16_t channels,
             const ConversionSettings& settings) {
    const std::uint64_t held = fileSize > data.position ? fileSize - data.position : 0;
    const std::uint64_t available = std::min<std::uint64_t>(data.size, held);
    const std::uint64_t frameBytes = g729 ? g729a::kFrameBytes : g7231::kSlotBytes;
    const std::uint64_t frameSamples = g729 ? g729a::kFrameSamples : g7231::kFrameSamples;
    const std::uint64_t framesPerChannel = available / (frameBytes * channels);
    const bool companded = settings.format == OutputFormat::Wav &&
                           (settings.encoding == OutputEncoding::ALaw || settings.encoding == OutputEncoding::MuLaw);
    Plan plan;
    plan.inputBytes = framesPerChannel * frameBytes * channels;
    plan.outputBytes = framesPerChannel * frameSamples * OutputChannels(channels, settings) * (companded ? 1u : 2u);
    return plan;
}

Status Conversion::Begin() {
    // The output folder is made only when an output is opened in it
    // (TemporaryOutput::Open): a recording passed over or refused leaves
    // no empty folder behind.
    int error = 0;
    source_ = platform::InputFile::Open(sourcePath_, &error);
    if (!source_) return Fail(FailureReason::SourceUnreadable, "cannot open the recording: " + platform::ErrorText(error), error);
    platform::InputFile* const source = &*source_;

    // A recording is never written over: refuse an output that is the source
    // (split outputs are known once the channels are).
    const auto sourceIdentity = source->Identity();
    sourceIdentity_ = sourceIdentity;
    if (!settings_.splitChannels &&
        platform::IdentityOf(outputFolder_ / OutputFileName(fileName_, settings_)) == sourceIdentity) {
        return Fail(FailureReason::WouldReplaceRecording, "the output would replace the recording itself (target folder is the source folder)");
    }

    const std::uint64_t fileSize = source->Size();
    report_.inputBytes = fileSize;
    const Result<RecordingHeader> header = ReadRecordingHeader(*source);
    if (!header) return header.Error();
    const std::uint16_t tag = header->formatTag;
    const std::uint16_t channels = header->channels;
    if (!IsSpeechFormat(tag)) {
        // A sound WAV file of another kind is passed over; anything else is
        // a damaged or foreign file.
        if (header->fromChunkList) {
            return PassOver("not a G.729A or G.723.1 recording (format tag " + Hex16(tag) + ")");
        }
        return Fail(FailureReason::NotARecording, "not a RIFF/WAVE recording: " + header->problem);
    }
    if (channels != 1 && channels != 2) {
        return Fail(FailureReason::UnsupportedChannels, "unsupported channel count " + std::to_string(channels));
    }
    if (!header->data) return Fail(FailureReason::NotARecording, header->problem);

    // Found by the older rules where the chunk list had a fault: said on success.
    if (!header->problem.empty()) Note(header->problem);
    const bool g729 = tag == kFormatTagG729A;
    const DataChunk& data = *header->data;
    const std::uint64_t held = fileSize > data.position ? fileSize - data.position : 0;
    if (data.neverCompleted) {
        report_.headerNeverCompleted = true;
        Note("the header was never completed: the audio is taken to the end of the file");
    } else if (data.size > held) {
        report_.cutShort = CutShort{held, data.size};
        Note("the recording ends before its data size (" + std::to_string(held) + " of " +
             std::to_string(data.size) + " bytes)");
    }
    const Plan plan = PlanFor(data, fileSize, g729, channels, settings_);
    if (Wav() && plan.outputBytes > kLargestOutputData) {
        return Fail(FailureReason::OutputTooLarge, "the output would be " + std::to_string(plan.outputBytes) +
                    " bytes of audio, past the 4 GiB size limit of a WAV file");
    }
    // No compressed format reads back as empty everywhere: no file at all.
    if (!Wav() && plan.outputBytes == 0) return Fail(FailureReason::Encoder, EmptyStreamProblem(settings_.format));

    const auto names = OutputFileNames(fileName_, settings_, channels);
    const bool split = Split(channels, settings_);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::filesystem::path path = outputFolder_ / names[i];
        if (leaveAlone_ && leaveAlone_(path)) continue;
        if (settings_.splitChannels && platform::IdentityOf(path) == sourceIdentity) {
            return Fail(FailureReason::WouldReplaceRecording, "the output would replace the recording itself (target folder is the source folder)");
        }
        // Nor is any other recording: whatever stands at an output path must
        // not be one (checked again right before the output is put in place).
        if (auto reason = ReasonNotToReplace(path)) return *reason;
        Output& output = outputs_[outputCount_++];
        output.channel = split ? static_cast<unsigned>(i + 1) : 0;
        output.path = path;
    }
    if (outputCount_ == 0) return Fail(FailureReason::LeftToAnother, "every output is left to another recording");

    const std::uint16_t outputChannels = OutputChannels(channels, settings_);
    // The time when the recording was opened: should it change while it is
    // converted, the output stays older and a later update converts it again.
    std::optional<platform::FileTime> time;
    if (settings_.keepTime) time = source->ModificationTime();
    for (Output& output : Outputs()) {
        if (Wav()) {
            if (Status opened = output.wav.Open(outputFolder_, output.path); !opened) return opened;
            output.wav.SetFormat(WavFormat(outputChannels, settings_.encoding));
            output.wav.SetModificationTime(time);
        } else {
            if (Status opened = output.encoded.Open(outputFolder_, output.path, settings_.format, outputChannels);
                !opened) {
                return opened;
            }
            output.encoded.SetModificationTime(time);
        }
    }

    g729_ = g729;
    channels_ = channels;
    inputBytes_ = plan.inputBytes;
    source->Seek(header->data->position);
    BeginBlocks();
    return {};
}

Status Conversion::End() {
    // The recording must still be there, the same file, once converted.
    if (platform::IdentityOf(sourcePath_) != sourceIdentity_) {
        return Fail(FailureReason::SourceChanged, "the recording was removed or replaced during conversion");
    }
    if (Status sealed = Seal(); !sealed) return sealed;
    report_.outcome = ConvertOutcome::Converted;
    return {};
}

Status Conversion::Seal() {
    for (Output& output : Outputs()) {
        Result<SealedOutput> sealed = Wav() ? output.wav.Seal() : output.encoded.Seal();
        if (!sealed) {
            // The ones sealed before it go too: none or all.
            sealed_.Clear();
            report_.outputs.clear();
            return sealed.Error();
        }
        if (!Wav()) report_.outputBytes += output.encoded.BytesWritten();
        sealed_.Add(std::move(*sealed), output.path);
        report_.outputs.push_back(output.path);
    }
    return {};
}

void Conversion::BeginBlocks() {
    blockBytes_ = kChannelBlockBytes * channels_;
    decoders_ = std::make_unique<Decoders>();
    // The decoders' warnings are counted, never printed: standard output
    // belongs to the front end.
    for (auto& decoder : decoders_->g729) {
        decoder.SetDiagnosticHook([this](std::string_view) { ++report_.decoderWarnings; });
    }
    // The audio is read ahead in pieces of whole blocks and decoded block by
    // block out of the piece. The pieces start small and double up to 64 KiB,
    // so that a long recording is read in few large reads while the file is
    // still read as it is converted, not all at once before.
    constexpr std::size_t kFirstPieceBlocks = 4;
    constexpr std::size_t kLargestPieceBlocks = 64 * 1024 / (2 * kChannelBlockBytes);
    static_assert(kLargestPieceBlocks >= kFirstPieceBlocks);
    largestPiece_ = kLargestPieceBlocks * blockBytes_;
    pieceBytes_ = kFirstPieceBlocks * blockBytes_;
    input_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(largestPiece_, inputBytes_)));
    mix_ = Mixed(channels_, settings_);
}

Status Conversion::ReadBlock() {
    if (piece_.empty()) {
        const auto wanted = std::span(input_).first(
            static_cast<std::size_t>(std::min<std::uint64_t>(pieceBytes_, inputBytes_ - consumed_)));
        if (source_->Read(wanted) < wanted.size()) {
            // Everything read here was in the file when it was opened.
            return Fail(FailureReason::SourceChanged, "the recording shrank during conversion");
        }
        piece_ = wanted;
        pieceBytes_ = std::min(2 * pieceBytes_, largestPiece_);
    }
    block_ = piece_.first(static_cast<std::size_t>(std::min<std::uint64_t>(blockBytes_, piece_.size())));
    piece_ = piece_.subspan(block_.size());
    consumed_ += block_.size();
    return {};
}

void Conversion::DecodeBlock(BlockRound& round) {
    if (g729_) {
        round.Add(block_, channels_, decoders_->g729, blockRuns_);
    } else {
        round.Add(block_, channels_, decoders_->g7231, blockRuns_);
    }
}

Status Conversion::WriteBlock() {
    byteCount_ = JoinBlock(blockRuns_, pcm_, mix_);
    for (Output& output : Outputs()) {
        std::span<std::int16_t> samples = std::span(pcm_).first(byteCount_ / 2);
        if (output.channel != 0) {
            const std::size_t frames = samples.size() / 2;
            for (std::size_t j = 0; j < frames; ++j) channelPcm_[j] = samples[2 * j + output.channel - 1];
            samples = std::span(channelPcm_).first(frames);
        }
        if (!Wav()) {
            if (Status written = output.encoded.Write(samples); !written) return written;
            continue;
        }
        auto* bytes = reinterpret_cast<std::uint8_t*>(samples.data());
        std::size_t outputBytes = samples.size() * 2;
        if (settings_.encoding == OutputEncoding::ALaw) {
            outputBytes = EncodeALaw(bytes, outputBytes, bytes);
        } else if (settings_.encoding == OutputEncoding::MuLaw) {
            outputBytes = EncodeMuLaw(bytes, outputBytes, bytes);
        }
        if (Status written = output.wav.Write(std::span<const std::uint8_t>(bytes, outputBytes), false); !written) {
            return written;
        }
        report_.outputBytes += outputBytes;
    }
    return {};
}

} // namespace

namespace {

// The channel count of a G.729A or G.723.1 recording, 0 for any other file.
std::uint16_t SpeechChannels(platform::InputFile& file) {
    const auto header = ReadRecordingHeader(file);
    return header && IsSpeechFormat(header->formatTag) ? std::max<std::uint16_t>(header->channels, 1) : 0;
}

} // namespace

std::filesystem::path OutputFileName(const std::filesystem::path& fileName, const ConversionSettings& settings,
                                     unsigned channel) {
    // A WAV output keeps the name's extension; the others take their own
    // in its place.
    std::filesystem::path extension = fileName.extension();
    if (settings.format != OutputFormat::Wav) {
        extension = settings.format == OutputFormat::Flac   ? ".flac"
                    : settings.format == OutputFormat::Opus ? ".opus"
                                                            : ".mp3";
    }
    if (channel == 0) {
        std::filesystem::path name = fileName;
        if (settings.format != OutputFormat::Wav) name.replace_extension(extension);
        return name;
    }
    // A channel of a split recording: "-1" or "-2" after the stem.
    std::filesystem::path name = fileName.stem();
    name += "-";
    name += std::to_string(channel);
    name += extension;
    return fileName.parent_path() / name;
}

std::vector<std::filesystem::path> OutputFileNames(const std::filesystem::path& fileName,
                                                   const ConversionSettings& settings, std::uint16_t channels) {
    if (!Split(channels, settings)) return {OutputFileName(fileName, settings)};
    return {OutputFileName(fileName, settings, 1), OutputFileName(fileName, settings, 2)};
}

std::vector<std::filesystem::path> PossibleOutputFileNames(const std::filesystem::path& fileName,
                                                           const ConversionSettings& settings) {
    std::vector<std::filesystem::path> names{OutputFileName(fileName, settings)};
    if (settings.splitChannels) {
        for (const auto& name : OutputFileNames(fileName, settings, 2)) names.push_back(name);
    }
    return names;
}

std::optional<std::uint16_t> RecordingChannels(const std::filesystem::path& sourcePath) {
    auto source = platform::InputFile::Open(sourcePath);
    if (!source) return std::nullopt;
    try {
        // A recording whose audio cannot be found is refused before it has
        // outputs, as one with another channel count is.
        const auto header = ReadRecordingHeader(*source);
        if (header && IsSpeechFormat(header->formatTag) && header->data &&
            (header->channels == 1 || header->channels == 2)) {
            return header->channels;
        }
    } catch (const platform::FileError&) {
    }
    return std::nullopt;
}

bool MayBeRecording(const std::filesystem::path& sourcePath) {
    const ExistingFile kind = ClassifyExistingFile(sourcePath);
    return kind == ExistingFile::Recording || kind == ExistingFile::Unreadable;
}

std::optional<std::vector<std::filesystem::path>> UpToDateOutputs(const std::filesystem::path& sourcePath,
                                                                  const std::filesystem::path& outputFolder,
                                                                  const std::filesystem::path& fileName,
                                                                  const ConversionSettings& settings) {
    // Missing, not a regular file, or unreadable: not up to date.
    auto source = platform::InputFile::Open(sourcePath);
    if (!source) return std::nullopt;
    std::vector<std::filesystem::path> outputs;
    try {
        // Only a recording that a run converts has an output: anything else
        // is left to the conversion to pass over (or to fail), as in a full
        // run.
        const auto header = ReadRecordingHeader(*source);
        if (!header || !IsSpeechFormat(header->formatTag) || !header->data) return std::nullopt;
        const std::uint16_t channels = header->channels;
        if (channels != 1 && channels != 2) return std::nullopt;
        const bool wav = settings.format == OutputFormat::Wav;
        const Plan plan =
            PlanFor(*header->data, source->Size(), header->formatTag == kFormatTagG729A, channels, settings);
        if (wav && plan.outputBytes > kLargestOutputData) return std::nullopt;
        const auto wavHeader = WaveHeader(WavFormat(OutputChannels(channels, settings), settings.encoding),
                                          static_cast<std::uint32_t>(plan.outputBytes));
        const auto sourceTime = source->ModificationTime();
        const auto sourceIdentity = source->Identity();
        for (const auto& name : OutputFileNames(fileName, settings, channels)) {
            auto output = platform::InputFile::Open(outputFolder / name);
            if (!output || output->ModificationTime() != sourceTime || output->Identity() == sourceIdentity) {
                return std::nullopt;
            }
            if (wav) {
                // Exactly the header and length the conversion writes (which
                // also tells it from a recording).
                std::array<std::uint8_t, kWaveHeaderBytes> found{};
                if (output->Size() != kWaveHeaderBytes + plan.outputBytes || output->Read(found) != found.size() ||
                    found != wavHeader) {
                    return std::nullopt;
                }
            } else if (SpeechChannels(*output) != 0) {
                // A recording at the output path is left to the conversion,
                // which refuses to replace it.
                return std::nullopt;
            }
            outputs.push_back(outputFolder / name);
        }
    } catch (const platform::FileError&) {
        return std::nullopt;
    }
    return outputs;
}

void PendingOutputs::Add(SealedOutput output, std::filesystem::path path) {
    outputs_.push_back(Entry{std::move(output), std::move(path)});
}

std::optional<Failure> PendingOutputs::PlaceAll() {
    // Every output whole on the device before any takes its name: a fault
    // there leaves every name as it was.
    for (Entry& entry : outputs_) {
        if (Status prepared = entry.output.Prepare(); !prepared) return prepared.Error();
    }
    if (outputs_.size() == 1) {
        if (Status done = outputs_.front().output.Commit(); !done) return done.Error();
        return std::nullopt;
    }
    // A pair: what the first name held is kept until the second is in
    // place, and given back when it cannot be, so that both names hold
    // what they held before (a name that held nothing is removed again,
    // while it still holds the file put there).
    Result<PreviousFile> previous = PreviousFile::Keep(outputs_.front().path);
    if (!previous) return previous.Error();
    const auto placedFirst = platform::IdentityOf(outputs_.front().output.file.TemporaryPath());
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        // A fault raised part-way counts as a failed rename.
        Status done =
            platform::CatchFailure(FailureReason::OutputPlace, [&] { return outputs_[i].output.Commit(); });
        if (done) continue;
        if (i != 0) {
            if (!previous->Empty()) {
                if (Status restored = previous->Restore(); !restored) {
                    return Failure{done.Error().code, done.Error().message + "; " + restored.Error().message,
                                   done.Error().reason};
                }
            } else if (placedFirst && platform::IdentityOf(outputs_.front().path) == placedFirst) {
                platform::RemoveFile(outputs_.front().path);
            }
        }
        return done.Error();
    }
    return std::nullopt;
}

void PendingOutputs::Place(ConvertReport& report) {
    const Status placed = platform::CatchFailure(FailureReason::OutputPlace, [&]() -> Status {
        if (std::optional<Failure> failure = PlaceAll()) return std::move(*failure);
        return {};
    });
    outputs_.clear();
    if (placed) return;
    report.outcome = ConvertOutcome::Failed;
    report.reason = placed.Error().message;
    report.failureReason = placed.Error().reason;
    report.outputs.clear();
}

namespace {

// One recording of a group under way.
struct GroupMember {
    ConvertReport report;
    PendingOutputs own;
    PendingOutputs* sealed = nullptr;
    std::unique_ptr<Conversion> conversion; // none once it has failed
    std::optional<Failure> failure;
};

// Takes one step of a member's conversion; a failure, returned or raised,
// ends it (its outputs go) and leaves the others going. False then.
template <typename Step>
bool TakeStep(GroupMember& member, Step step) {
    // Outputs catch their own faults: a raised one is the recording's.
    if (Status done = platform::CatchFailure(FailureReason::SourceUnreadable, step); !done) {
        member.failure = done.Error();
    }
    if (!member.failure) return true;
    member.conversion.reset();
    member.sealed->Clear();
    return false;
}

} // namespace

std::vector<ConvertReport> ConvertRecordingGroup(std::span<const RecordingToConvert> recordings) {
    std::vector<GroupMember> members(recordings.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        GroupMember& member = members[i];
        member.sealed = recordings[i].pending ? recordings[i].pending : &member.own;
        member.sealed->Clear();
        TakeStep(member, [&] {
            member.conversion = std::make_unique<Conversion>(recordings[i], member.report, *member.sealed);
            return member.conversion->Begin();
        });
    }

    // The blocks go in rounds: every member still converting reads its next
    // block, the channels of the round decode side by side, then each
    // member writes its block. Each recording's samples are those of
    // converting it alone; a shorter one simply drops out of the rounds.
    BlockRound blocks(members.size());
    std::vector<GroupMember*> round;
    round.reserve(members.size());
    for (;;) {
        blocks.Clear();
        round.clear();
        for (GroupMember& member : members) {
            if (!member.conversion || !member.conversion->BlocksLeft()) continue;
            if (!TakeStep(member, [&] { return member.conversion->ReadBlock(); })) continue;
            member.conversion->DecodeBlock(blocks);
            round.push_back(&member);
        }
        if (round.empty()) break;
        blocks.Decode();
        for (GroupMember* member : round) TakeStep(*member, [&] { return member->conversion->WriteBlock(); });
    }

    std::vector<ConvertReport> reports;
    reports.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        GroupMember& member = members[i];
        if (member.conversion) TakeStep(member, [&] { return member.conversion->End(); });
        member.conversion.reset();
        ConvertReport& report = member.report;
        if (member.failure) {
            // Passed over stays passed over; anything else failed.
            if (report.outcome != ConvertOutcome::NotARecording) report.outcome = ConvertOutcome::Failed;
            report.reason = std::move(member.failure->message);
            report.failureReason = member.failure->reason;
        } else if (!recordings[i].pending) {
            member.sealed->Place(report);
        }
        reports.push_back(std::move(report));
    }
    return reports;
}

ConvertReport ConvertRecording(const std::filesystem::path& sourcePath, const std::filesystem::path& fileName,
                               const std::filesystem::path& outputFolder, const ConversionSettings& settings,
                               const LeaveOutputAlone& leaveAlone, PendingOutputs* pending) {
    const RecordingToConvert recording{sourcePath, fileName, outputFolder, settings, leaveAlone, pending};
    return std::move(ConvertRecordingGroup(std::span(&recording, 1)).front());
}

} // namespace corvane::convert
