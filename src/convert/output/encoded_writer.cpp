#include "encoded_writer.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "convert/wave_header.h"
#include "convert/sndfile_lock.h"

#ifdef CORVANE_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace corvane::convert {

std::string EmptyStreamProblem(OutputFormat format) {
    constexpr const char* kLead = "the recording holds no audio, and ";
    constexpr const char* kTail = ": no output is written";
    switch (format) {
    case OutputFormat::Flac:
        // The stream's sample count 0 says "unknown": readers refuse it or
        // warn that the length cannot be checked.
        return std::string(kLead) + "a FLAC file cannot say it is empty (a sample count of 0 means unknown)" + kTail;
    case OutputFormat::Opus:
        // Without an audio page the stream never ends, and the smallest
        // packet with its end trimmed away still decodes to sound in some
        // readers.
        return std::string(kLead) + "an Ogg Opus file cannot be empty (it needs a packet of audio)" + kTail;
    case OutputFormat::Mp3:
        // The encoder's header says how much to trim, but readers that do
        // not trim so short a file play its frame of sound.
        return std::string(kLead) + "an MP3 file cannot be empty (its shortest stream decodes to a frame of sound)" +
               kTail;
    case OutputFormat::Wav:
        break;
    }
    return std::string(kLead) + "the output format cannot hold none";
}

#ifdef CORVANE_HAVE_SNDFILE

namespace {

// How each format is encoded for 8 kHz telephone speech.
struct Encoding {
    int format = 0;              // SF_FORMAT_* container | codec
    double compressionLevel = -1; // SFC_SET_COMPRESSION_LEVEL, 0 (best) to 1 (smallest); < 0: the library's
    int bitrateMode = -1;         // SFC_SET_BITRATE_MODE; < 0: the library's
};

// The constant bit rate, in kbit/s, that the library gives an MP3 stream at
// `rate` for compression `level`: MPEG-1 (32 kHz and up) spans 32 to 320,
// MPEG-2 (16 kHz and up) 8 to 160, MPEG-2.5 8 to 64, from the top down.
double Mp3Kbps(std::uint32_t rate, double level) {
    const double top = rate >= 32000 ? 320 : rate >= 16000 ? 160 : 64;
    const double bottom = rate >= 32000 ? 32 : 8;
    return top - level * (top - bottom);
}

// The bytes of one MP3 frame at `kbps` and `rate` (1152 samples a frame
// for MPEG-1, 576 for MPEG-2 and 2.5).
double Mp3FrameBytes(std::uint32_t rate, double kbps) { return (rate >= 32000 ? 144 : 72) * kbps * 1000 / rate; }

Encoding EncodingFor(OutputFormat format, std::uint16_t channels, std::uint32_t rate) {
    switch (format) {
    case OutputFormat::Flac:
        // Lossless; the library's compression level (FLAC level 5).
        return {SF_FORMAT_FLAC | SF_FORMAT_PCM_16};
    case OutputFormat::Opus:
        // The library maps the level to (6 + 250 (1 - level)) kbit/s per
        // channel: 0.96 gives 16 kbit/s, variable (the encoder's default).
        return {SF_FORMAT_OGG | SF_FORMAT_OPUS, 0.96};
    case OutputFormat::Mp3: {
        // MPEG-2.5 Layer III at 8 kHz takes 8 to 64 kbit/s, mapped from the
        // level as 64 - 56 level: 24 kbit/s for one channel, 32 for two,
        // constant.
        constexpr double kOneChannel = 40.0 / 56.0, kTwoChannels = 32.0 / 56.0;
        double level = channels == 2 ? kTwoChannels : kOneChannel;
        // LAME writes the frame that tells decoders its delay and padding
        // (the Info frame: 156 bytes, after a one-channel MPEG-2 frame's
        // header and side information, 13) only into a frame that holds it;
        // without it a decoder keeps the delay and pads the end. Where one
        // channel's rate makes the frames too small for it (11.025, 12,
        // 22.05 and 24 kHz), the two channels' rate is taken.
        constexpr double kInfoFrameBytes = 169;
        if (Mp3FrameBytes(rate, std::trunc(Mp3Kbps(rate, level))) < kInfoFrameBytes + 16) level = kTwoChannels;
        return {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, level, SF_BITRATE_MODE_CONSTANT};
    }
    case OutputFormat::Wav:
        break;
    }
    return {};
}

// The CRC of an Ogg page: CRC-32 with the polynomial 0x04C11DB7, most
// significant bit first, starting from 0, over the page with its CRC field 0.
constexpr std::array<std::uint32_t, 256> kOggCrcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    return table;
}();

// Gives an Ogg page the stream serial number `serial` and its CRC anew.
void StampOggPage(std::span<std::uint8_t> page, std::uint32_t serial) {
    for (int i = 0; i < 4; ++i) {
        page[14 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
        page[22 + i] = 0;
    }
    std::uint32_t crc = 0;
    for (const std::uint8_t byte : page) crc = (crc << 8) ^ kOggCrcTable[((crc >> 24) ^ byte) & 0xFF];
    for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

// The encoder's writes land in a buffer over the temporary file and go out
// in large pieces; a seek (FLAC and MP3 go back to the start at the end to
// complete their headers) writes out what is held first. The first failure
// of the file is kept, and everything after it is refused, so that an
// encoder that does not look at what its writes return still cannot finish
// a damaged file.
//
// libsndfile gives an Ogg stream a serial number drawn from the clock, so
// the same recording would give a different file on every run. With
// `stampOgg` every page gets one fixed serial number instead (the number
// only has to tell apart the streams of one file, and there is one), and
// the same input gives the same bytes. The encoder writes an Ogg stream
// straight through, page by page, never seeking.
class VirtualFile {
public:
    VirtualFile(platform::OutputFile& file, bool stampOgg) : file_(file), stampOgg_(stampOgg) {
        buffer_.reserve(kBufferBytes);
    }

    sf_count_t Length() const { return static_cast<sf_count_t>(length_); }
    sf_count_t Tell() const { return static_cast<sf_count_t>(position_); }

    sf_count_t Seek(sf_count_t offset, int whence) {
        sf_count_t base = 0;
        if (whence == SEEK_CUR) base = static_cast<sf_count_t>(position_);
        if (whence == SEEK_END) base = static_cast<sf_count_t>(length_);
        if (offset < -base) return -1;
        position_ = static_cast<std::uint64_t>(base + offset);
        return static_cast<sf_count_t>(position_);
    }

    sf_count_t Write(const void* data, sf_count_t count) {
        if (failure_ || count <= 0) return 0;
        const auto bytes = std::span(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(count));
        if (stampOgg_) {
            if (position_ != length_) failure_ = Failure{0, "the encoder wrote an Ogg stream out of order", FailureReason::Encoder};
            if (!failure_) PutOggPages(bytes);
        } else {
            Put(bytes, position_);
        }
        position_ += bytes.size();
        length_ = std::max(length_, position_);
        return failure_ ? 0 : count;
    }

    // Writes out what is held, at the end of the stream; the first failure
    // of the file, if any.
    const std::optional<Failure>& Flush() {
        if (!failure_ && !page_.empty()) failure_ = Failure{0, "the encoder left an Ogg page unfinished", FailureReason::Encoder};
        WriteOut();
        return failure_;
    }

    const std::optional<Failure>& FirstFailure() const { return failure_; }

private:
    static constexpr std::size_t kBufferBytes = 64 * 1024;
    static constexpr std::uint32_t kOggSerial = 0x32525643; // "CVR2"

    // `bytes` for the file at offset `at`.
    void Put(std::span<const std::uint8_t> bytes, std::uint64_t at) {
        if (!buffer_.empty() && at != bufferStart_ + buffer_.size()) WriteOut();
        if (failure_) return;
        if (buffer_.empty()) bufferStart_ = at;
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        if (buffer_.size() >= kBufferBytes) WriteOut();
    }

    void WriteOut() {
        if (failure_ || buffer_.empty()) return;
        try {
            if (filePosition_ != bufferStart_) file_.Seek(bufferStart_);
            file_.Write(buffer_);
            filePosition_ = bufferStart_ + buffer_.size();
        } catch (const platform::FileError& e) {
            failure_ = FailureOf(e, FailureReason::OutputWrite, "cannot write the output");
        }
        buffer_.clear();
    }

    // Collects the stream's pages (header and body come in separate
    // writes) and puts each one out stamped once it is whole.
    void PutOggPages(std::span<const std::uint8_t> bytes) {
        page_.insert(page_.end(), bytes.begin(), bytes.end());
        constexpr std::size_t kFixedHeader = 27; // up to the segment count
        while (page_.size() >= kFixedHeader) {
            if (std::memcmp(page_.data(), "OggS", 4) != 0) {
                failure_ = Failure{0, "the encoder wrote something that is no Ogg page", FailureReason::Encoder};
                return;
            }
            const std::size_t headerBytes = kFixedHeader + page_[26];
            if (page_.size() < headerBytes) return;
            std::size_t pageBytes = headerBytes;
            for (std::size_t i = kFixedHeader; i < headerBytes; ++i) pageBytes += page_[i];
            if (page_.size() < pageBytes) return;
            const auto page = std::span(page_).first(pageBytes);
            StampOggPage(page, kOggSerial);
            Put(page, emitted_);
            emitted_ += pageBytes;
            page_.erase(page_.begin(), page_.begin() + static_cast<std::ptrdiff_t>(pageBytes));
        }
    }

    platform::OutputFile& file_;
    const bool stampOgg_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
    std::uint64_t position_ = 0;     // where the encoder is
    std::uint64_t length_ = 0;       // the file's length as the encoder sees it
    std::uint64_t filePosition_ = 0; // where the open file is
    std::vector<std::uint8_t> page_; // an Ogg page not yet whole
    std::uint64_t emitted_ = 0;      // Ogg bytes put out so far
    std::optional<Failure> failure_;
};

VirtualFile& Self(void* user) { return *static_cast<VirtualFile*>(user); }

sf_count_t VirtualLength(void* user) { return Self(user).Length(); }
sf_count_t VirtualSeek(sf_count_t offset, int whence, void* user) { return Self(user).Seek(offset, whence); }
sf_count_t VirtualTell(void* user) { return Self(user).Tell(); }
sf_count_t VirtualWrite(const void* data, sf_count_t count, void* user) { return Self(user).Write(data, count); }
// The encoders never read back what they wrote; the file is open for writing only.
sf_count_t VirtualRead(void*, sf_count_t, void*) { return 0; }

SF_VIRTUAL_IO kVirtualIo{VirtualLength, VirtualSeek, VirtualRead, VirtualWrite, VirtualTell};

std::string SndfileError(int code) { return sf_error_number(code); }

} // namespace

namespace {

// libsndfile's string type for a kind of tag.
int StringType(TagKind kind) {
    switch (kind) {
    case TagKind::Title: return SF_STR_TITLE;
    case TagKind::Artist: return SF_STR_ARTIST;
    case TagKind::Comment: return SF_STR_COMMENT;
    case TagKind::Copyright: return SF_STR_COPYRIGHT;
    case TagKind::Date: return SF_STR_DATE;
    case TagKind::Genre: return SF_STR_GENRE;
    case TagKind::Album: return SF_STR_ALBUM;
    case TagKind::Software: return SF_STR_SOFTWARE;
    case TagKind::TrackNumber: return SF_STR_TRACKNUMBER;
    }
    return SF_STR_COMMENT;
}

// `text` with every byte that is not part of a well-formed UTF-8 sequence
// (no overlong forms, no surrogates, nothing above U+10FFFF) replaced by
// U+FFFD: Vorbis comments and ID3v2 texts are UTF-8.
std::string ValidUtf8(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
        const unsigned char lead = byte(i);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        bool good = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; good && k < length; ++k) good = (byte(i + k) & 0xC0) == 0x80;
        if (good && length > 1) {
            std::uint32_t code = lead & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (byte(i + k) & 0x3F);
            constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
            good = code >= kLeast[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        }
        if (good) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

} // namespace

struct EncodedFileWriter::State {
    TemporaryOutput output;
    std::optional<VirtualFile> io;
    SNDFILE* file = nullptr;
    OutputFormat format = OutputFormat::Flac;
    std::uint16_t channels = 1;
    bool started = false; // the first samples were written
    // The MP3 encoder is given 32-bit samples: libsndfile 1.2's 16-bit path
    // for two channels copies only half of each piece (a byte count taken
    // for a sample count), and LAME reads the rest from uninitialised memory.
    bool fullScale = false;
    std::vector<int> wide; // the samples scaled to 32 bits
    std::optional<Failure> failure;

    ~State() { CloseEncoder(); }

    // The encoder's own error, unless a write failed before it.
    Failure Fail(Failure cause) {
        if (!failure) failure = io && io->FirstFailure() ? *io->FirstFailure() : std::move(cause);
        return *failure;
    }

    int CloseEncoder() {
        if (!file) return 0;
        const int error = sf_close(file);
        file = nullptr;
        return error;
    }
};

bool OutputFormatAvailable(OutputFormat format) {
    if (format == OutputFormat::Wav) return true;
    SF_INFO info{};
    info.samplerate = static_cast<int>(kOutputSampleRate);
    info.channels = 1;
    info.format = EncodingFor(format, 1, kOutputSampleRate).format;
    return sf_format_check(&info) == SF_TRUE;
}

EncodedFileWriter::EncodedFileWriter() = default;

EncodedFileWriter::~EncodedFileWriter() { Discard(); }

void EncodedFileWriter::Discard() {
    if (!state_) return;
    state_->CloseEncoder();
    state_->output.Discard();
    state_.reset();
}

void EncodedFileWriter::WatchWrites(platform::StreamDigest& digest) {
    if (state_) state_->output.File().WatchWrites(&digest);
}

std::uint64_t EncodedFileWriter::BytesWritten() const {
    return state_ && state_->io ? static_cast<std::uint64_t>(state_->io->Length()) : finishedBytes_;
}

Status EncodedFileWriter::Open(const std::filesystem::path& folder, const std::filesystem::path& path,
                               const ReplaceCheck& check, OutputFormat format, std::uint16_t channels,
                               std::uint32_t rate) {
    Discard();
    modificationTime_.reset();
    finishedBytes_ = 0;
    const Encoding encoding = EncodingFor(format, channels, rate);
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = channels;
    info.format = encoding.format;
    if (format == OutputFormat::Wav || sf_format_check(&info) != SF_TRUE) {
        return Failure{0, "this build's libsndfile cannot write the output format", FailureReason::FormatUnavailable};
    }
    auto state = std::make_unique<State>();
    state->format = format;
    state->channels = channels;
    state->fullScale = format == OutputFormat::Mp3;
    if (Status opened = state->output.Open(folder, path, check); !opened) return opened;
    state->io.emplace(state->output.File(), format == OutputFormat::Opus);
    {
        const std::lock_guard lock(SndfileLock());
        state->file = sf_open_virtual(&kVirtualIo, SFM_WRITE, &info, &*state->io);
        if (!state->file) return state->Fail({0, "cannot start the encoder: " + SndfileError(sf_error(nullptr)), FailureReason::Encoder});
    }
    if (encoding.compressionLevel >= 0) {
        double level = encoding.compressionLevel;
        if (sf_command(state->file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) != SF_TRUE) {
            return state->Fail({0, "the encoder refused its compression level", FailureReason::Encoder});
        }
    }
    if (encoding.bitrateMode >= 0) {
        int mode = encoding.bitrateMode;
        if (sf_command(state->file, SFC_SET_BITRATE_MODE, &mode, sizeof mode) != SF_TRUE) {
            return state->Fail({0, "the encoder refused its bit-rate mode", FailureReason::Encoder});
        }
    }
    state_ = std::move(state);
    return {};
}

void EncodedFileWriter::SetTexts(const RecordingMetadata& metadata) {
    if (!state_ || state_->started || state_->failure) return;
    const std::lock_guard lock(SndfileLock());
    for (const InfoText& text : metadata.Carried()) {
        const auto kind = TagKindOf(text.Id());
        if (!kind) continue;
        const std::string utf8 = ValidUtf8(text.text);
        sf_set_string(state_->file, StringType(*kind), utf8.c_str());
    }
}

Status EncodedFileWriter::Write(std::span<const std::int16_t> samples) {
    if (!state_) return Failure{0, "no output file is open", FailureReason::Internal};
    State& s = *state_;
    if (s.failure) return *s.failure;
    const auto frames = static_cast<sf_count_t>(samples.size() / s.channels);
    if (frames == 0) return {};
    const auto write = [&] {
        if (!s.fullScale) return sf_writef_short(s.file, samples.data(), frames);
        s.wide.resize(samples.size());
        std::transform(samples.begin(), samples.end(), s.wide.begin(),
                       [](std::int16_t sample) { return static_cast<int>(static_cast<unsigned>(sample) << 16); });
        return sf_writef_int(s.file, s.wide.data(), frames);
    };
    sf_count_t written = 0;
    if (s.started) {
        written = write();
    } else {
        const std::lock_guard lock(SndfileLock());
        written = write();
        s.started = true;
    }
    if (written != frames || s.io->FirstFailure()) {
        return s.Fail({0, "the encoder failed: " + std::string(sf_strerror(s.file)), FailureReason::Encoder});
    }
    return {};
}

Result<SealedOutput> EncodedFileWriter::Seal() {
    if (!state_) return Failure{0, "no output file is open", FailureReason::Internal};
    State& s = *state_;
    // An empty stream would be a file that readers take for something else.
    if (!s.started) s.Fail({0, EmptyStreamProblem(s.format), FailureReason::Encoder});
    if (!s.failure) {
        // Closing the encoder writes the end of the stream and completes
        // the headers.
        if (const int error = s.CloseEncoder(); error != 0) {
            s.Fail({0, "the encoder failed: " + SndfileError(error), FailureReason::Encoder});
        } else if (const auto& failure = s.io->Flush()) {
            s.Fail(*failure);
        }
    }
    const std::optional<Failure> failure = s.failure;
    if (failure) {
        Discard();
        return *failure;
    }
    finishedBytes_ = static_cast<std::uint64_t>(s.io->Length());
    SealedOutput sealed{std::move(s.output), modificationTime_};
    Discard();
    return sealed;
}

#else // no libsndfile

struct EncodedFileWriter::State {};

bool OutputFormatAvailable(OutputFormat format) { return format == OutputFormat::Wav; }

EncodedFileWriter::EncodedFileWriter() = default;
EncodedFileWriter::~EncodedFileWriter() = default;
void EncodedFileWriter::Discard() {}
std::uint64_t EncodedFileWriter::BytesWritten() const { return 0; }

void EncodedFileWriter::WatchWrites(platform::StreamDigest&) {}

Status EncodedFileWriter::Open(const std::filesystem::path&, const std::filesystem::path&, const ReplaceCheck&,
                               OutputFormat, std::uint16_t, std::uint32_t) {
    return Failure{0, "this build writes WAV only (built without libsndfile)", FailureReason::FormatUnavailable};
}

void EncodedFileWriter::SetTexts(const RecordingMetadata&) {}
Status EncodedFileWriter::Write(std::span<const std::int16_t>) { return Failure{0, "no output file is open", FailureReason::Internal}; }
Result<SealedOutput> EncodedFileWriter::Seal() { return Failure{0, "no output file is open", FailureReason::Internal}; }

#endif

} // namespace corvane::convert
