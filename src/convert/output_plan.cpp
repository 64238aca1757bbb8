#include "output_plan.h"

#include "codecs/g7231/g7231_decoder.h"
#include "codecs/g729a/g729_decoder.h"
#include "convert/output_naming.h"
#include "convert/output/info_list.h"

namespace corvane::convert {

bool Mixed(std::uint16_t channels, const ConversionSettings& settings) {
    return channels == 2 && settings.monoOutput && !settings.splitChannels && settings.channel == 0;
}

std::uint16_t OutputChannels(std::uint16_t channels, const ConversionSettings& settings) {
    if (settings.channel != 0) return 1;
    return Mixed(channels, settings) || OutputNaming(settings).Splits(channels) ? 1 : channels;
}

namespace {

bool Companded(const ConversionSettings& settings) {
    return settings.format == OutputFormat::Wav &&
           (settings.encoding == OutputEncoding::ALaw || settings.encoding == OutputEncoding::MuLaw);
}

// The audio at the rate --rate asks for, when it asks for one.
Plan Resampled(Plan plan, std::uint64_t frames, std::uint64_t bytesPerFrame, const ConversionSettings& settings) {
    plan.sourceRate = plan.rate;
    if (settings.outputRate == 0) return plan;
    plan.rate = settings.outputRate;
    plan.outputBytes = ResampledFrames(frames, plan.sourceRate, plan.rate) * bytesPerFrame;
    return plan;
}

} // namespace

Plan PlanFor(const DataChunks& data, std::uint64_t fileSize, bool g729, std::uint16_t channels,
             const ConversionSettings& settings) {
    const std::uint64_t available = data.HeldBytes(fileSize);
    const std::uint64_t frameBytes = g729 ? g729a::kFrameBytes : g7231::kSlotBytes;
    const std::uint64_t frameSamples = g729 ? g729a::kFrameSamples : g7231::kFrameSamples;
    const std::uint64_t framesPerChannel = available / (frameBytes * channels);
    Plan plan;
    plan.inputBytes = framesPerChannel * frameBytes * channels;
    const std::uint64_t bytesPerFrame = OutputChannels(channels, settings) * (Companded(settings) ? 1u : 2u);
    plan.outputBytes = framesPerChannel * frameSamples * bytesPerFrame;
    return Resampled(plan, framesPerChannel * frameSamples, bytesPerFrame, settings);
}

Plan PlanForFrames(std::uint64_t frames, std::uint16_t channels, std::uint32_t rate,
                   const ConversionSettings& settings) {
    Plan plan;
    plan.rate = rate;
    const std::uint64_t bytesPerFrame = OutputChannels(channels, settings) * (Companded(settings) ? 1u : 2u);
    plan.outputBytes = frames * bytesPerFrame;
    return Resampled(plan, frames, bytesPerFrame, settings);
}

WaveHeaderImage OutputWaveHeader(std::uint16_t channels, const Plan& plan, const ConversionSettings& settings,
                                 bool marked) {
    return WaveHeader(WavFormat(OutputChannels(channels, settings), settings.encoding, plan.rate),
                      static_cast<std::uint32_t>(plan.outputBytes), marked,
                      static_cast<std::uint32_t>(plan.trailer.size()));
}

void PlanTrailer(Plan& plan, const RecordingMetadata& metadata, const ConversionSettings& settings) {
    plan.trailer.clear();
    if (settings.format == OutputFormat::Wav && settings.carryMetadata) plan.trailer = InfoListChunk(metadata);
}

std::uint64_t OutputWaveFileBytes(const Plan& plan, bool marked) {
    return WaveFileBytes(plan.outputBytes, marked, plan.trailer.size());
}

} // namespace corvane::convert
