// A conversion is one recording under way (recording.h converts a whole
// one, alone or in a group), from its header to its sealed outputs, in the
// steps a group of recordings takes in lockstep (ConvertRecordingGroup):
// each member reads a block, the round's blocks decode side by side, then
// each member writes its block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/input/block.h"
#include "convert/input/block_pieces.h"
#include "channel_levels.h"
#include "codecs/g7231/g7231_decoder.h"
#include "codecs/g729a/g729_decoder.h"
#include "convert/output/pending_outputs.h"
#include "convert/output_naming.h"
#include "convert/recording_to_convert.h"
#include "convert/report.h"
#include "convert/output/output_sink.h"
#include "convert/input/pcm_source.h"
#include "convert/input/recording_header.h"
#include "platform/file.h"

namespace corvane::convert {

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
    std::unique_ptr<OutputSink> sink;
};

class Conversion {
public:
    Conversion(const RecordingToConvert& recording, ConvertReport& report, PendingOutputs& sealed)
        : sourcePath_(recording.sourcePath), fileName_(recording.fileName), outputFolder_(recording.outputFolder),
          settings_(recording.settings), naming_(recording.settings), leaveAlone_(recording.leaveAlone),
          outputFolderHeldNothing_(recording.outputFolderHeldNothing), report_(report), sealed_(sealed) {}
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    // Everything before the audio: the header read, the recording checked,
    // the outputs opened and the decoders made. Fills the report; a failure
    // when the recording is not converted.
    Status Begin();
    // Whether a block of audio is still to come.
    bool BlocksLeft() const { return pcmSource_ ? !pcmEnded_ : pieces_.Left(); }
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
    // A recording in another encoding (with every encoding taken), read as
    // samples by libsndfile.
    Status BeginOtherEncoding(const RecordingHeader& header, std::uint64_t fileSize);
    // Notes a recording cut short, or one whose header was never completed.
    void NoteDataChunk(const DataChunks& data, std::uint64_t fileSize);
    // Opens each output (those left alone aside), to get
    // `time` once sealed, after checking that nothing stands there that
    // `rule` keeps.
    Status OpenOutputs(std::uint16_t channels, std::uint32_t rate, std::optional<platform::FileTime> time,
                       const ReplaceRule& rule);
    void BeginBlocks();
    // Why --channel cannot be had from a recording of `channels` channels.
    std::optional<Failure> ChannelRefusal(std::uint16_t channels) const;
    // Each channel's levels, from the block just decoded (before mixing).
    void MeasureBlock();
    // Hands every output over to sealed_, whole, or none.
    Status Seal();
    // The outputs' bytes: the size they will have, and the digests watching them.
    void WatchOutputs(std::uint64_t outputBytes);
    // The digest of the recording to its end, and of each sealed output.
    Status FinishSourceDigest();
    Result<platform::FileDigest> OutputDigest(std::size_t index, const SealedOutput& sealed, std::uint64_t fileBytes);
    std::span<Output> Outputs() { return std::span(outputs_).first(outputCount_); }
    void Note(const std::string& note) {
        report_.reason += (report_.reason.empty() ? "" : "; ") + note;
    }

    const std::filesystem::path& sourcePath_;
    const std::filesystem::path& fileName_;
    const std::filesystem::path& outputFolder_;
    const ConversionSettings& settings_;
    const OutputNaming naming_;
    const LeaveOutputAlone& leaveAlone_;
    const bool outputFolderHeldNothing_;
    ConvertReport& report_;
    PendingOutputs& sealed_;
    std::array<Output, 2> outputs_;
    // The recording's texts, carried by every output unless the run says not.
    RecordingMetadata metadata_;
    std::size_t outputCount_ = 0;

    // The audio, read block by block.
    std::optional<platform::InputFile> source_;
    platform::FileIdentity sourceIdentity_{};
    bool g729_ = false;
    std::uint16_t channels_ = 0;
    bool mix_ = false;
    std::unique_ptr<Decoders> decoders_;
    // A recording in another encoding: its samples, read a block at a time.
    std::optional<PcmSource> pcmSource_;
    std::size_t pcmFrames_ = 0;
    std::uint64_t pcmFramesRead_ = 0;
    bool pcmEnded_ = false;
    // The speech's data chunks, read one after another.
    DataChunks audio_;
    std::uint64_t fileSize_ = 0;
    std::uint64_t inputBytes_ = 0;
    BlockPieces pieces_;
    std::span<const std::uint8_t> block_;
    BlockRuns blockRuns_;
    std::array<std::int16_t, kLargestBlockSamples> pcm_{};
    // One channel of a split block, taken out of the interleaved samples.
    std::array<std::int16_t, kLargestBlockSamples / 2> channelPcm_{};
    std::size_t byteCount_ = 0;
    // The decoded audio's rate, and each channel's levels as it is decoded.
    std::uint32_t sourceRate_ = kOutputSampleRate;
    std::vector<ChannelLevelMeter> levelMeters_;
    // With settings_.digests: the recording's bytes as read and each
    // output's as written.
    platform::StreamDigest sourceDigest_;
    std::array<platform::StreamDigest, 2> outputDigests_;
};

} // namespace corvane::convert
