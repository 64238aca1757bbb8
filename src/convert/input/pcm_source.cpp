#include "convert/input/pcm_source.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/input/plain_wave_view.h"
#include "platform/file.h"
#include "convert/sndfile_lock.h"

#ifdef CORVANE_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace corvane::convert {

#ifdef CORVANE_HAVE_SNDFILE

namespace {

struct Encoding {
    int subtype;
    std::string_view name;
};
constexpr Encoding kEncodings[] = {
    {SF_FORMAT_ALAW, "alaw"},           {SF_FORMAT_ULAW, "ulaw"},        {SF_FORMAT_GSM610, "gsm610"},
    {SF_FORMAT_IMA_ADPCM, "ima-adpcm"}, {SF_FORMAT_MS_ADPCM, "ms-adpcm"}, {SF_FORMAT_G721_32, "g721"},
    {SF_FORMAT_G723_24, "g723-24"},     {SF_FORMAT_G723_40, "g723-40"},  {SF_FORMAT_PCM_U8, "pcm-u8"},
    {SF_FORMAT_PCM_16, "pcm16"},        {SF_FORMAT_PCM_24, "pcm24"},     {SF_FORMAT_PCM_32, "pcm32"},
    {SF_FORMAT_FLOAT, "float32"},       {SF_FORMAT_DOUBLE, "float64"},
};

std::string_view NameOf(int format) {
    for (const Encoding& e : kEncodings) {
        if ((format & SF_FORMAT_SUBMASK) == e.subtype) return e.name;
    }
    return {};
}

} // namespace

constexpr std::uint16_t kFormatTagImaAdpcm = 0x0011;

// GSM 6.10 in WAV: blocks of 65 bytes, each two frames of 160 samples.
constexpr std::uint64_t kGsmBlockBytes = 65;
constexpr std::uint64_t kGsmBlockSamples = 320;

// The open file, read by libsndfile through its virtual I/O as the plain
// WAV file of its recording (PlainWaveView): the file is opened once, by the
// platform layer (shared for reading as every source is).
struct PcmSource::State {
    platform::InputFile file;
    PlainWaveView view;
    std::uint64_t length = 0;
    std::uint64_t position = 0;
    std::optional<Failure> readError;
    // The frames the recording holds, where libsndfile counts more.
    std::uint64_t frameLimit = ~std::uint64_t{0};
    std::uint64_t framesRead = 0;
    // Floating-point audio is read as it is and made 16-bit here (below).
    bool floatingPoint = false;
    std::vector<double> floatSamples;
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    SNDFILE* sound = nullptr;
    SF_INFO info{};

    State(platform::InputFile opened, PlainWaveView plain)
        : file(std::move(opened)), view(std::move(plain)), length(view.Length()) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (sound) sf_close(sound);
    }

    static State& Of(void* user) { return *static_cast<State*>(user); }
    static sf_count_t Length(void* user) { return static_cast<sf_count_t>(Of(user).length); }
    static sf_count_t Tell(void* user) { return static_cast<sf_count_t>(Of(user).position); }
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        State& s = Of(user);
        sf_count_t base = 0;
        if (whence == SEEK_CUR) base = static_cast<sf_count_t>(s.position);
        if (whence == SEEK_END) base = static_cast<sf_count_t>(s.length);
        if (base + offset < 0) return -1;
        s.position = static_cast<std::uint64_t>(base + offset);
        return static_cast<sf_count_t>(s.position);
    }
    static sf_count_t Read(void* data, sf_count_t count, void* user) {
        State& s = Of(user);
        if (count <= 0 || s.position >= s.length) return 0;
        try {
            const auto into = std::span(static_cast<std::uint8_t*>(data), static_cast<std::size_t>(count));
            const std::size_t got = s.view.Read(s.file, s.position, into);
            s.position += got;
            return static_cast<sf_count_t>(got);
        } catch (const platform::FileError& e) {
            s.readError = Failure{e.Code(), e.what(), FailureReason::SourceUnreadable};
            return 0;
        }
    }
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
};

bool OtherEncodingsAvailable() { return true; }

Result<PcmSource> PcmSource::Open(const std::filesystem::path& path) {
    auto file = platform::InputFile::Open(path);
    if (!file) {
        const int error = file.Error().code;
        return Failure{error, "cannot open the recording: " + platform::ErrorText(error), FailureReason::SourceUnreadable};
    }
    try {
        // What is no RIFF/WAVE file at all is left to libsndfile to refuse.
        const Result<RecordingHeader> header = ReadRecordingHeader(*file);
        return Open(std::move(*file), header ? *header : RecordingHeader{});
    } catch (const platform::FileError& e) {
        return FailureOf(e, FailureReason::SourceUnreadable);
    }
}

Result<PcmSource> PcmSource::Open(platform::InputFile file, const RecordingHeader& header) {
    if (header.data && header.samplesPerSecond == 0) {
        // libsndfile would only say "SF_INFO struct incomplete".
        return Failure{0, "the format chunk at offset " + std::to_string(header.formatPosition) +
                              " gives 0 samples per second",
                       FailureReason::NotARecording};
    }
    PlainWaveView view = header.data ? PlainWaveView(file, header) : PlainWaveView(file.Size());
    const std::uint64_t audioBytes = view.AudioBytes();
    if (header.formatTag == kFormatTagImaAdpcm && header.blockAlign > 4u * header.channels && header.channels > 0) {
        // libsndfile counts the samples of IMA ADPCM in a signed 32-bit
        // integer, which more of them would overflow.
        const std::uint64_t blocks = (audioBytes + header.blockAlign - 1) / header.blockAlign;
        const std::uint64_t perBlock = 2u * (header.blockAlign - 4u * header.channels) / header.channels + 1;
        if (blocks * perBlock > 0x7FFFFFFFu) {
            return Failure{0,
                           "the recording holds " + std::to_string(blocks * perBlock) +
                               " samples per channel of IMA ADPCM, more than libsndfile reads of it (2^31 - 1)",
                           FailureReason::NotARecording};
        }
    }
    auto state = std::make_unique<State>(std::move(file), std::move(view));
    {
        // Its failure's text lives in one variable of the library's.
        const std::lock_guard lock(SndfileLock());
        state->sound = sf_open_virtual(&state->io, SFM_READ, &state->info, state.get());
        if (state->readError) return *state->readError;
        if (!state->sound) {
            return Failure{0,
                           "cannot read the WAV file in format " + FormatTagText(header.formatTag) +
                               ": not a WAV file libsndfile reads: " + sf_strerror(nullptr),
                           FailureReason::NotARecording};
        }
    }
    const int container = state->info.format & SF_FORMAT_TYPEMASK;
    if ((container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX) || NameOf(state->info.format).empty()) {
        return Failure{0, "not a WAV file in an encoding this program reads", FailureReason::NotARecording};
    }
    const int subtype = state->info.format & SF_FORMAT_SUBMASK;
    state->floatingPoint = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    if (subtype == SF_FORMAT_GSM610 && header.data) {
        // libsndfile counts a block more than an odd number of blocks holds
        // (the data chunk's pad byte taken for the start of one) and decodes
        // noise for it: only the whole blocks are the recording's, and no
        // more samples than its fact chunk gives, where the size was written.
        state->frameLimit = audioBytes / kGsmBlockBytes * kGsmBlockSamples;
        if (header.factSamples && !header.data->neverCompleted) {
            state->frameLimit = std::min<std::uint64_t>(state->frameLimit, *header.factSamples);
        }
    }
    if (state->info.channels != 1 && state->info.channels != 2) {
        return Failure{0, "unsupported channel count " + std::to_string(state->info.channels),
                       FailureReason::UnsupportedChannels};
    }
    return PcmSource(std::move(state));
}

std::uint32_t PcmSource::Rate() const { return static_cast<std::uint32_t>(state_->info.samplerate); }
std::uint16_t PcmSource::Channels() const { return static_cast<std::uint16_t>(state_->info.channels); }
std::uint64_t PcmSource::Frames() const {
    return std::min(state_->info.frames > 0 ? static_cast<std::uint64_t>(state_->info.frames) : 0, state_->frameLimit);
}
std::string_view PcmSource::EncodingName() const { return NameOf(state_->info.format); }

namespace {

// A floating-point sample (full scale ±1.0) as a 16-bit one: scaled by 2^15,
// rounded to the nearest (ties to even), clipped; as ffmpeg converts it.
// libsndfile's own reading as 16-bit samples would not scale it at all
// (only its peak-normalising mode does, which changes a call's level).
std::int16_t SixteenBit(double sample) {
    const double scaled = std::nearbyint(sample * 32768.0);
    if (!(scaled > -32768.0)) return -32768; // NaN too
    if (scaled >= 32767.0) return 32767;
    return static_cast<std::int16_t>(scaled);
}

} // namespace

Result<std::size_t> PcmSource::Read(std::span<std::int16_t> samples) {
    const auto frames = static_cast<sf_count_t>(
        std::min<std::uint64_t>(samples.size() / Channels(), state_->frameLimit - state_->framesRead));
    sf_count_t got = 0;
    if (state_->floatingPoint) {
        state_->floatSamples.resize(samples.size());
        got = sf_readf_double(state_->sound, state_->floatSamples.data(), frames);
        for (std::size_t i = 0; got > 0 && i < static_cast<std::size_t>(got) * Channels(); ++i) {
            samples[i] = SixteenBit(state_->floatSamples[i]);
        }
    } else {
        got = sf_readf_short(state_->sound, samples.data(), frames);
    }
    if (state_->readError) return *state_->readError;
    if (got < 0) return Failure{0, std::string("cannot decode: ") + sf_strerror(state_->sound), FailureReason::SourceUnreadable};
    state_->framesRead += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
}

#else

struct PcmSource::State {};

bool OtherEncodingsAvailable() { return false; }

Result<PcmSource> PcmSource::Open(const std::filesystem::path&) {
    return Failure{0, "this build reads no other encodings (no libsndfile)", FailureReason::FormatUnavailable};
}
Result<PcmSource> PcmSource::Open(platform::InputFile, const RecordingHeader&) {
    return Failure{0, "this build reads no other encodings (no libsndfile)", FailureReason::FormatUnavailable};
}
std::uint32_t PcmSource::Rate() const { return 0; }
std::uint16_t PcmSource::Channels() const { return 0; }
std::uint64_t PcmSource::Frames() const { return 0; }
std::string_view PcmSource::EncodingName() const { return {}; }
Result<std::size_t> PcmSource::Read(std::span<std::int16_t>) { return Failure{0, "no libsndfile", FailureReason::FormatUnavailable}; }

#endif

PcmSource::PcmSource(std::unique_ptr<State> state) : state_(std::move(state)) {}
PcmSource::PcmSource(PcmSource&&) noexcept = default;
PcmSource& PcmSource::operator=(PcmSource&&) noexcept = default;
PcmSource::~PcmSource() = default;

} // namespace corvane::convert
