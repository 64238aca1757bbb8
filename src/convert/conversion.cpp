#include "conversion.h"

#include <algorithm>

#include "convert/recording_guard.h"
#include "output_plan.h"
#include "convert/input/recording_header.h"
#include "platform/path.h"

namespace corvane::convert {


Status Conversion::Begin() {
    // The output folder is made only when an output is opened in it
    // (TemporaryOutput::Open): a recording passed over or refused leaves
    // no empty folder behind.
    auto opened = platform::InputFile::Open(sourcePath_);
    if (!opened) {
        const int error = opened.Error().code;
        return Fail(FailureReason::SourceUnreadable, "cannot open the recording: " + platform::ErrorText(error), error);
    }
    source_ = std::move(*opened);
    platform::InputFile* const source = &*source_;
    if (settings_.digests) source->WatchReads(&sourceDigest_);

    // A recording is never written over: an output that would be the source
    // itself is refused where the outputs are opened (ReplaceRule::recording).
    sourceIdentity_ = source->Identity();

    const std::uint64_t fileSize = source->Size();
    report_.inputBytes = fileSize;
    const Result<RecordingHeader> header = ReadRecordingHeader(*source);
    if (!header) return header.Error();
    const std::uint16_t tag = header->formatTag;
    report_.formatTag = tag;
    const std::uint16_t channels = header->channels;
    if (!IsSpeechFormat(tag)) {
        if (settings_.allEncodings && header->fromChunkList) {
            if (!IsOtherEncoding(tag)) return PassOver(PassOverReason(tag, RecordingKinds::AllEncodings));
            return BeginOtherEncoding(*header, fileSize);
        }
        // A sound WAV file of another kind is passed over; anything else is
        // a damaged or foreign file.
        if (header->fromChunkList) {
            return PassOver(PassOverReason(tag, RecordingKinds::Speech));
        }
        return Fail(FailureReason::NotARecording,
                    header->riffWave ? "not a RIFF/WAVE recording: " + header->problem : HeaderFault(*header, header->problem));
    }
    if (channels != 1 && channels != 2) {
        return Fail(FailureReason::UnsupportedChannels, "unsupported channel count " + std::to_string(channels));
    }
    if (!header->data) return Fail(FailureReason::NotARecording, HeaderFault(*header, header->problem));

    // Found by the older rules where the chunk list had a fault: said on success.
    if (!header->problem.empty()) Note(header->problem);
    const bool g729 = tag == kFormatTagG729A;
    const DataChunks& data = *header->data;
    NoteDataChunk(data, fileSize);
    Plan plan = PlanFor(data, fileSize, g729, channels, settings_);
    PlanTrailer(plan, header->metadata, settings_);
    report_.metadata = header->metadata;
    report_.codec = g729 ? "g729a" : "g7231";
    report_.channels = channels;
    report_.rate = plan.rate;
    if (auto refusal = ChannelRefusal(channels)) return *refusal;
    if (auto refusal = OutputRefusal(settings_, plan.outputBytes, plan.rate); refusal && !settings_.measureOnly) {
        return *refusal;
    }
    // The time when the recording was opened: should it change while it is
    // converted, the output stays older and a later update converts it again.
    const platform::FileTime time = source->ModificationTime();
    ReplaceRule rule{KindsOf(settings_), std::nullopt, std::nullopt};
    if (MarkedOutputs(settings_)) {
        // What a run without every encoding wrote for this recording is
        // known for an output and may go.
        rule.earlier = UnmarkedOutput{OutputWaveHeader(channels, plan, settings_, false),
                                      OutputWaveFileBytes(plan, false), {}};
    }
    const auto kept = settings_.keepTime ? std::optional(time) : std::nullopt;
    metadata_ = header->metadata;
    sourceRate_ = plan.sourceRate;
    if (Status outputs = OpenOutputs(channels, plan.sourceRate, kept, rule); !outputs) return outputs;
    if (settings_.dryRun) {
        if (settings_.format == OutputFormat::Wav) {
            // The sizes the run would write (the compressed formats' are
            // known only once encoded).
            report_.outputBytes = plan.outputBytes;
            report_.outputFileBytes.assign(report_.outputs.size(), WaveFileBytes(plan.outputBytes, MarkedOutputs(settings_)));
        }
        return {};
    }
    WatchOutputs(plan.outputBytes);

    g729_ = g729;
    channels_ = channels;
    inputBytes_ = plan.inputBytes;
    audio_ = data;
    fileSize_ = fileSize;
    BeginBlocks();
    return {};
}

std::optional<Failure> Conversion::ChannelRefusal(std::uint16_t channels) const {
    if (settings_.channel <= channels) return std::nullopt;
    return Fail(FailureReason::UnsupportedChannels, "--channel " + std::to_string(settings_.channel) +
                                                         " asks for a channel the recording does not have (it has " +
                                                         std::to_string(channels) + ")");
}

void Conversion::NoteDataChunk(const DataChunks& data, std::uint64_t fileSize) {
    const std::uint64_t held = data.HeldBytes(fileSize);
    const std::uint64_t stated = data.StatedBytes();
    if (data.neverCompleted) {
        report_.headerNeverCompleted = true;
        Note("the header was never completed: the audio is taken to the end of the file");
    } else if (stated > held) {
        report_.cutShort = CutShort{held, stated};
        Note("the recording ends before its data size (" + std::to_string(held) + " of " +
             std::to_string(stated) + " bytes)");
    }
    if (data.Count() > 1) {
        Note("the recording holds " + std::to_string(data.Count()) + " data chunks: all are converted");
    }
}

Status Conversion::BeginOtherEncoding(const RecordingHeader& header, std::uint64_t fileSize) {
    // libsndfile reads the file from here on, through the file already open.
    const std::optional<platform::FileTime> time =
        settings_.keepTime ? std::optional(source_->ModificationTime()) : std::nullopt;
    Result<PcmSource> opened = PcmSource::Open(std::move(*source_), header);
    source_.reset();
    if (!opened) return opened.Error();
    // As for speech: a recording cut short, or one whose header was never
    // completed (which libsndfile reads to the end of the file), is said so.
    if (header.data) NoteDataChunk(*header.data, fileSize);
    pcmSource_ = std::move(*opened);
    channels_ = pcmSource_->Channels();
    const Plan plan = PlanForFrames(pcmSource_->Frames(), channels_, pcmSource_->Rate(), settings_);
    report_.codec = std::string(pcmSource_->EncodingName());
    report_.metadata = header.metadata;
    metadata_ = header.metadata;
    report_.channels = channels_;
    report_.rate = plan.rate;
    if (auto refusal = ChannelRefusal(channels_)) return *refusal;
    if (auto refusal = OutputRefusal(settings_, plan.outputBytes, plan.rate); refusal && !settings_.measureOnly) {
        return *refusal;
    }
    sourceRate_ = plan.sourceRate;
    levelMeters_.assign(channels_, ChannelLevelMeter(sourceRate_));
    if (Status outputs = OpenOutputs(channels_, plan.sourceRate, time,
                                      ReplaceRule{KindsOf(settings_), std::nullopt, std::nullopt});
        !outputs) {
        return outputs;
    }
    if (settings_.dryRun) {
        if (settings_.format == OutputFormat::Wav) {
            // The sizes the run would write (the compressed formats' are
            // known only once encoded).
            report_.outputBytes = plan.outputBytes;
            report_.outputFileBytes.assign(report_.outputs.size(), WaveFileBytes(plan.outputBytes, MarkedOutputs(settings_)));
        }
        pcmEnded_ = true; // nothing is read
        return {};
    }
    WatchOutputs(plan.outputBytes);
    mix_ = Mixed(channels_, settings_);
    return {};
}

Status Conversion::OpenOutputs(std::uint16_t channels, std::uint32_t rate, std::optional<platform::FileTime> time,
                               const ReplaceRule& rule) {
    if (settings_.measureOnly) return {};
    ReplaceRule guarded = rule;
    guarded.recording = sourceIdentity_;
    ReplaceCheck guard = GuardRecordings(std::move(guarded));
    if (outputFolderHeldNothing_ && !settings_.dryRun) {
        // Nothing stood in the folder: a look now would find only what came
        // since (a look at a missing name waits on the folder's lock on some
        // file systems), so the name is judged when the output takes it.
        guard = [whole = std::move(guard)](const std::filesystem::path& path, const std::filesystem::path& written) {
            return written.empty() ? std::nullopt : whole(path, written);
        };
    }
    const auto paths = naming_.Written(outputFolder_, fileName_, channels);
    const bool split = naming_.Splits(channels);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::filesystem::path& path = paths[i];
        if (leaveAlone_ && leaveAlone_(path)) continue;
        // Nor is any other recording: whatever stands at an output path must
        // not be one. An output asks when it is opened and again right
        // before it is put in place; a dry run, which opens none, asks here.
        if (settings_.dryRun) {
            if (auto reason = guard(path, {})) return *reason;
        }
        Output& output = outputs_[outputCount_++];
        output.channel = split ? static_cast<unsigned>(i + 1) : (channels == 2 ? settings_.channel : 0);
        output.path = path;
    }
    if (outputCount_ == 0) return Fail(FailureReason::LeftToAnother, "every output is left to another recording");
    if (settings_.dryRun) {
        // What a run would write, and which of it stands there now: no
        // output is opened, no folder made.
        for (const Output& output : Outputs()) {
            report_.outputs.push_back(output.path);
            if (platform::IdentityOf(output.path)) report_.replaces.push_back(output.path);
        }
        return {};
    }

    const std::uint16_t outputChannels = OutputChannels(channels, settings_);
    for (Output& output : Outputs()) {
        output.sink = MakeOutputSink(settings_);
        if (Status created = output.sink->Open(outputFolder_, output.path, outputChannels, rate, time, guard); !created) {
            return created;
        }
        if (settings_.carryMetadata) output.sink->SetMetadata(metadata_);
    }
    return {};
}

Status Conversion::End() {
    // The recording must still be there, the same file, once converted.
    if (platform::IdentityOf(sourcePath_) != sourceIdentity_) {
        return Fail(FailureReason::SourceChanged, "the recording was removed or replaced during conversion");
    }
    if (settings_.dryRun) {
        report_.outcome = ConvertOutcome::Converted;
        return {};
    }
    if (settings_.digests) {
        if (Status digested = FinishSourceDigest(); !digested) return digested;
    }
    if (Status sealed = Seal(); !sealed) return sealed;
    report_.frames = ResampledFrames(report_.frames, sourceRate_, report_.rate);
    report_.levels = LevelsOf(levelMeters_, sourceRate_);
    report_.outcome = ConvertOutcome::Converted;
    return {};
}

Status Conversion::Seal() {
    for (Output& output : Outputs()) {
        const std::uint64_t before = output.sink->Bytes();
        Result<SealedOutput> sealed = output.sink->Seal();
        if (!sealed) {
            // The ones sealed before it go too: none or all.
            sealed_.Clear();
            report_.outputs.clear();
            return sealed.Error();
        }
        report_.outputBytes += output.sink->Bytes() - before;
        const std::uint64_t fileBytes = output.sink->FileBytes();
        if (settings_.digests) {
            const std::size_t index = static_cast<std::size_t>(&output - outputs_.data());
            Result<platform::FileDigest> digest = OutputDigest(index, *sealed, fileBytes);
            if (!digest) {
                sealed_.Clear();
                report_.outputs.clear();
                report_.outputFileBytes.clear();
                report_.outputDigests.clear();
                return digest.Error();
            }
            report_.outputDigests.push_back(*digest);
        }
        sealed_.Add(std::move(*sealed), output.path);
        report_.outputs.push_back(output.path);
        report_.outputFileBytes.push_back(fileBytes);
    }
    return {};
}

void Conversion::WatchOutputs(std::uint64_t outputBytes) {
    if (!settings_.digests) return;
    for (std::size_t i = 0; i < outputCount_; ++i) {
        outputs_[i].sink->ExpectBytes(outputBytes);
        outputs_[i].sink->WatchWrites(outputDigests_[i]);
    }
}

Status Conversion::FinishSourceDigest() {
    return CatchFailure(FailureReason::SourceUnreadable, [&]() -> Status {
        if (source_) {
            report_.sourceDigest = platform::DigestToEnd(*source_, sourceDigest_);
            return {};
        }
        // libsndfile read what it needed through the file it holds; the
        // rest is read here, from the same file.
        auto reopened = platform::InputFile::Open(sourcePath_);
        if (!reopened || reopened->Identity() != sourceIdentity_) {
            return Fail(FailureReason::SourceChanged, "the recording was removed or replaced during conversion");
        }
        report_.sourceDigest = platform::DigestToEnd(*reopened, sourceDigest_);
        return {};
    });
}

Result<platform::FileDigest> Conversion::OutputDigest(std::size_t index, const SealedOutput& sealed,
                                                      std::uint64_t fileBytes) {
    platform::StreamDigest& digest = outputDigests_[index];
    if (digest.InOrder() && digest.Taken() == fileBytes) return platform::FileDigest{fileBytes, digest.Final()};
    // Written out of order (an encoder that completes its header last):
    // the digest is taken from the sealed file itself, read once.
    digest.Final();
    platform::FileDigest read{};
    const Status status = CatchFailure(FailureReason::OutputWrite, [&]() -> Status {
        auto file = platform::InputFile::Open(sealed.file.TemporaryPath());
        if (!file) return Failure{file.Error().code, "cannot read the output back: " + file.Error().message,
                                  FailureReason::OutputWrite};
        read = platform::DigestToEnd(*file, digest);
        return {};
    });
    if (!status) return status.Error();
    return read;
}

void Conversion::BeginBlocks() {
    decoders_ = std::make_unique<Decoders>();
    // The decoders' warnings are counted, never printed: standard output
    // belongs to the front end.
    for (auto& decoder : decoders_->g729) {
        decoder.SetDiagnosticHook([this](std::string_view) { ++report_.decoderWarnings; });
    }
    // The audio is read ahead in pieces of whole blocks and decoded block by
    // block out of the piece.
    pieces_ = BlockPieces(kChannelBlockBytes * channels_, inputBytes_);
    mix_ = Mixed(channels_, settings_);
    levelMeters_.assign(channels_, ChannelLevelMeter(sourceRate_));
}

void Conversion::MeasureBlock() {
    if (pcmSource_) {
        for (std::size_t c = 0; c < channels_; ++c) {
            levelMeters_[c].AddInterleaved(std::span(pcm_).first(pcmFrames_ * channels_), c, channels_);
        }
        return;
    }
    for (unsigned c = 0; c < channels_; ++c) {
        const std::span<const std::int16_t> samples = blockRuns_.Pcm(c);
        if (g729_) {
            levelMeters_[c].Add(samples);
            continue;
        }
        // G.723.1 frames that are no speech (SID and untransmitted ones,
        // ITU-T G.723.1 Annex A) count as silence.
        const std::span<const std::uint8_t> frames = blockRuns_.Frames(c);
        for (std::size_t f = 0; f < blockRuns_.framesPerChannel; ++f) {
            const bool speech = (frames[f * blockRuns_.frameBytes] & 0x03) < 2;
            levelMeters_[c].Add(samples.subspan(f * blockRuns_.frameSamples, blockRuns_.frameSamples), speech);
        }
    }
}

Status Conversion::ReadBlock() {
    if (pcmSource_) {
        // Whole frames of every channel, as many as a block of speech holds.
        const std::size_t frames = pcm_.size() / channels_;
        const Result<std::size_t> got = pcmSource_->Read(std::span(pcm_).first(frames * channels_));
        if (!got) return got.Error();
        pcmFrames_ = *got;
        pcmFramesRead_ += pcmFrames_;
        if (pcmFrames_ == 0) pcmEnded_ = true;
        // libsndfile gives exactly the frames its header reading found in
        // the file when it was opened: fewer means the file shrank.
        if (pcmEnded_ && pcmFramesRead_ < pcmSource_->Frames()) {
            return Fail(FailureReason::SourceChanged, "the recording shrank during conversion");
        }
        return {};
    }
    const auto block = pieces_.Next(audio_, *source_, fileSize_);
    if (!block) {
        // Everything read here was in the file when it was opened.
        return Fail(FailureReason::SourceChanged, "the recording shrank during conversion");
    }
    block_ = *block;
    return {};
}

void Conversion::DecodeBlock(BlockRound& round) {
    if (pcmSource_) return; // read as samples already
    if (g729_) {
        round.Add(block_, channels_, decoders_->g729, blockRuns_);
    } else {
        round.Add(block_, channels_, decoders_->g7231, blockRuns_);
    }
}

Status Conversion::WriteBlock() {
    MeasureBlock();
    if (pcmSource_) {
        std::size_t samples = pcmFrames_ * channels_;
        if (mix_) {
            for (std::size_t j = 0; j < pcmFrames_; ++j) pcm_[j] = MixSamples(pcm_[2 * j], pcm_[2 * j + 1]);
            samples = pcmFrames_;
        }
        byteCount_ = 2 * samples;
    } else {
        byteCount_ = JoinBlock(blockRuns_, pcm_, mix_);
    }
    report_.frames += byteCount_ / 2 / (mix_ ? 1u : channels_);
    for (Output& output : Outputs()) {
        std::span<std::int16_t> samples = std::span(pcm_).first(byteCount_ / 2);
        if (output.channel != 0) {
            const std::size_t frames = samples.size() / 2;
            for (std::size_t j = 0; j < frames; ++j) channelPcm_[j] = samples[2 * j + output.channel - 1];
            samples = std::span(channelPcm_).first(frames);
        }
        const std::uint64_t before = output.sink->Bytes();
        if (Status written = output.sink->Write(samples); !written) return written;
        report_.outputBytes += output.sink->Bytes() - before;
    }
    return {};
}

} // namespace corvane::convert
