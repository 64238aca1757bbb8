#include "output_plan.h"

#include "codecs/g7231/g7231_decoder.h"
#include "codecs/g729a/g729_decoder.h"
#include "convert/output_naming.h"
#include "convert/output/info_list.h"

namespace corvane::convert {

bool Mixed(std::uint16_t channels, const ConversionSettings& settings) {
    return channels == 2 && settings.monoOutput && !settings.splitChannels;
}

std::uint16_t OutputChannels(std::uint16_t channels, const ConversionSettings& settings) {
    return Mixed(channels, settings) || OutputNaming(settings).Splits(channels) ? 1 : channels;
}

namespace {

bool Companded(const ConversionSettings& settings) {
    return settings.format == OutputFormat::Wav &&
           (settings.encoding == OutputEncoding::ALaw || settings.encoding == OutputEncoding::MuLaw);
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
    plan.outputBytes =
        framesPerChannel * frameSamples * OutputChannels(channels, settings) * (Companded(settings) ? 1u : 2u);
    return plan;
}

Plan PlanForFrames(std::uint64_t frames, std::uint16_t channels, std::uint32_t rate,
                   const ConversionSettings& settings) {
    Plan plan;
    plan.rate = rate;
    plan.outputBytes = frames * OutputChannels(channels, settings) * (Companded(settings) ? 1u : 2u);
    return plan;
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
