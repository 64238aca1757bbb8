// The C interface of libcorvane2wav over the conversion layer's recording
// reader and the two decoders. Every entry point catches whatever the C++
// side may raise and turns it into an error code.
#include "corvane2wav.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "codecs/g7231/g7231_decoder.h"
#include "codecs/g729a/g729_decoder.h"
#include "convert/input/recording_reader.h"
#include "platform/path.h"

#ifndef CORVANE2WAV_VERSION
#error "CORVANE2WAV_VERSION is set by the build"
#endif

struct c2w_recording {
    explicit c2w_recording(corvane::convert::RecordingReader opened) : reader(std::move(opened)) {}
    corvane::convert::RecordingReader reader;
    std::string message;
};

struct c2w_g729a {
    corvane::g729a::G729Decoder decoder;
};

struct c2w_g7231 {
    corvane::g7231::G7231Decoder decoder;
};

namespace {

using corvane::convert::Failure;
using corvane::convert::FailureReason;

// The code of a failure of the reader: a fault of the file is
// C2W_ERR_OPEN while the recording is opened (its header read), C2W_ERR_READ
// once it is read.
int CodeOf(const Failure& failure, bool opening) {
    switch (failure.reason) {
    case FailureReason::SourceUnreadable:
    case FailureReason::SourceChanged: return opening ? C2W_ERR_OPEN : C2W_ERR_READ;
    case FailureReason::NotARecording: return C2W_ERR_NOT_A_RECORDING;
    case FailureReason::UnsupportedChannels: return C2W_ERR_UNSUPPORTED_CHANNELS;
    case FailureReason::OutOfMemory: return C2W_ERR_NO_MEMORY;
    default: return C2W_ERR_INTERNAL;
    }
}

void CopyReason(const std::string& text, char* reason, std::size_t reasonSize) {
    if (reason == nullptr || reasonSize == 0) return;
    const std::size_t count = std::min(text.size(), reasonSize - 1);
    std::memcpy(reason, text.data(), count);
    reason[count] = '\0';
}

// Runs `body` (which returns an error code), with anything it raises as
// the code that stands for it.
template <typename Body>
int Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return C2W_ERR_NO_MEMORY;
    } catch (...) {
        return C2W_ERR_INTERNAL;
    }
}

template <typename Open>
int OpenWith(Open&& open, c2w_recording** recording, char* reason, std::size_t reasonSize) noexcept {
    if (recording == nullptr) return C2W_ERR_INVALID_ARGUMENT;
    *recording = nullptr;
    std::string text;
    const int code = Guarded([&] {
        auto opened = open();
        if (!opened) {
            text = opened.Error().message;
            return CodeOf(opened.Error(), true);
        }
        auto* made = new c2w_recording(std::move(*opened));
        made->message = made->reader.HeaderNote();
        *recording = made;
        return C2W_OK;
    });
    if (code != C2W_OK) {
        if (text.empty()) text = c2w_strerror(code);
        try {
            CopyReason(text, reason, reasonSize);
        } catch (...) {
        }
    } else {
        CopyReason("", reason, reasonSize);
    }
    return code;
}

template <typename Handle>
int Create(Handle** decoder) noexcept {
    if (decoder == nullptr) return C2W_ERR_INVALID_ARGUMENT;
    *decoder = nullptr;
    return Guarded([&] {
        *decoder = new Handle;
        return C2W_OK;
    });
}

} // namespace

extern "C" {

const char* c2w_version(void) { return CORVANE2WAV_VERSION; }

const char* c2w_strerror(int error) {
    switch (error) {
    case C2W_OK: return "no error";
    case C2W_ERR_INVALID_ARGUMENT: return "invalid argument";
    case C2W_ERR_OPEN: return "the recording cannot be opened";
    case C2W_ERR_READ: return "the recording cannot be read";
    case C2W_ERR_NOT_A_RECORDING: return "not a G.729A or G.723.1 recording";
    case C2W_ERR_UNSUPPORTED_CHANNELS: return "unsupported channel count";
    case C2W_ERR_FRAME_SIZE: return "the frame is too short for its codec or type";
    case C2W_ERR_NO_MEMORY: return "out of memory";
    case C2W_ERR_INTERNAL: return "internal error";
    default: return "unknown error";
    }
}

int c2w_recording_open(const char* path, c2w_recording** recording, char* reason, size_t reason_size) {
    if (path == nullptr) {
        if (recording != nullptr) *recording = nullptr;
        CopyReason(c2w_strerror(C2W_ERR_INVALID_ARGUMENT), reason, reason_size);
        return C2W_ERR_INVALID_ARGUMENT;
    }
    return OpenWith([&] { return corvane::convert::RecordingReader::Open(corvane::platform::Utf8ToPath(path)); },
                    recording, reason, reason_size);
}

int c2w_recording_open_memory(const void* data, size_t size, c2w_recording** recording, char* reason,
                              size_t reason_size) {
    if (data == nullptr && size != 0) {
        if (recording != nullptr) *recording = nullptr;
        CopyReason(c2w_strerror(C2W_ERR_INVALID_ARGUMENT), reason, reason_size);
        return C2W_ERR_INVALID_ARGUMENT;
    }
    static constexpr std::uint8_t kNothing = 0;
    const auto* bytes = data != nullptr ? static_cast<const std::uint8_t*>(data) : &kNothing;
    return OpenWith([&] { return corvane::convert::RecordingReader::Open(std::span(bytes, size)); }, recording,
                    reason, reason_size);
}

int c2w_recording_info(const c2w_recording* recording, c2w_info* info) {
    if (recording == nullptr || info == nullptr) return C2W_ERR_INVALID_ARGUMENT;
    const auto& reader = recording->reader;
    info->codec = reader.Codec() == corvane::convert::SpeechCodec::G729A ? C2W_CODEC_G729A : C2W_CODEC_G7231;
    info->channels = reader.Channels();
    info->rate = static_cast<int32_t>(reader.Rate());
    switch (reader.State()) {
    case corvane::convert::RecordingState::Incomplete: info->state = C2W_STATE_INCOMPLETE; break;
    case corvane::convert::RecordingState::NeverCompleted: info->state = C2W_STATE_NEVER_COMPLETED; break;
    default: info->state = C2W_STATE_WHOLE; break;
    }
    info->frames = reader.Frames();
    return C2W_OK;
}

int c2w_recording_read(c2w_recording* recording, int16_t* samples, size_t frames, size_t* frames_read) {
    if (frames_read != nullptr) *frames_read = 0;
    if (recording == nullptr || frames_read == nullptr || (samples == nullptr && frames != 0)) {
        return C2W_ERR_INVALID_ARGUMENT;
    }
    const std::size_t channels = recording->reader.Channels();
    if (frames > SIZE_MAX / channels) return C2W_ERR_INVALID_ARGUMENT;
    if (frames == 0) return C2W_OK;
    return Guarded([&] {
        auto read = recording->reader.Read(std::span(samples, frames * channels));
        if (!read) {
            recording->message = read.Error().message;
            return CodeOf(read.Error(), false);
        }
        *frames_read = *read;
        return C2W_OK;
    });
}

const char* c2w_recording_message(const c2w_recording* recording) {
    return recording == nullptr ? "" : recording->message.c_str();
}

void c2w_recording_close(c2w_recording* recording) { delete recording; }

const char* c2w_codec_name(int codec) {
    return codec == C2W_CODEC_G729A ? "g729a" : codec == C2W_CODEC_G7231 ? "g7231" : "";
}

const char* c2w_state_name(int state) {
    switch (state) {
    case C2W_STATE_WHOLE: return "whole";
    case C2W_STATE_INCOMPLETE: return "incomplete";
    case C2W_STATE_NEVER_COMPLETED: return "never-completed";
    default: return "";
    }
}

int c2w_g729a_create(c2w_g729a** decoder) { return Create(decoder); }

int c2w_g729a_reset(c2w_g729a* decoder) {
    if (decoder == nullptr) return C2W_ERR_INVALID_ARGUMENT;
    return Guarded([&] {
        decoder->decoder.Reset();
        return C2W_OK;
    });
}

int c2w_g729a_decode(c2w_g729a* decoder, const void* frame, size_t size, int16_t* pcm) {
    if (decoder == nullptr || frame == nullptr || pcm == nullptr) return C2W_ERR_INVALID_ARGUMENT;
    if (size != corvane::g729a::kFrameBytes) return C2W_ERR_FRAME_SIZE;
    return Guarded([&] {
        decoder->decoder.DecodeFrame(
            std::span<const std::uint8_t, corvane::g729a::kFrameBytes>(static_cast<const std::uint8_t*>(frame),
                                                                       corvane::g729a::kFrameBytes),
            std::span<std::int16_t, corvane::g729a::kFrameSamples>(pcm, corvane::g729a::kFrameSamples), false);
        return C2W_OK;
    });
}

int c2w_g729a_decode_lost(c2w_g729a* decoder, int16_t* pcm) {
    if (decoder == nullptr || pcm == nullptr) return C2W_ERR_INVALID_ARGUMENT;
    return Guarded([&] {
        static constexpr std::array<std::uint8_t, corvane::g729a::kFrameBytes> kUnread{};
        decoder->decoder.DecodeFrame(
            kUnread, std::span<std::int16_t, corvane::g729a::kFrameSamples>(pcm, corvane::g729a::kFrameSamples), true);
        return C2W_OK;
    });
}

void c2w_g729a_destroy(c2w_g729a* decoder) { delete decoder; }

size_t c2w_g7231_frame_bytes(uint8_t first_byte) { return corvane::g7231::PackedFrameBytes(first_byte); }

int c2w_g7231_create(c2w_g7231** decoder) { return Create(decoder); }

int c2w_g7231_reset(c2w_g7231* decoder) {
    if (decoder == nullptr) return C2W_ERR_INVALID_ARGUMENT;
    return Guarded([&] {
        decoder->decoder.Reset();
        return C2W_OK;
    });
}

int c2w_g7231_decode(c2w_g7231* decoder, const void* frame, size_t size, int16_t* pcm) {
    if (decoder == nullptr || frame == nullptr || pcm == nullptr) return C2W_ERR_INVALID_ARGUMENT;
    const auto* bytes = static_cast<const std::uint8_t*>(frame);
    if (size == 0 || size < corvane::g7231::PackedFrameBytes(bytes[0])) return C2W_ERR_FRAME_SIZE;
    return Guarded([&] {
        decoder->decoder.DecodePackedFrame(
            std::span(bytes, size),
            std::span<std::int16_t, corvane::g7231::kFrameSamples>(pcm, corvane::g7231::kFrameSamples));
        return C2W_OK;
    });
}

int c2w_g7231_decode_lost(c2w_g7231* decoder, int16_t* pcm) {
    if (decoder == nullptr || pcm == nullptr) return C2W_ERR_INVALID_ARGUMENT;
    return Guarded([&] {
        static constexpr std::array<std::uint8_t, corvane::g7231::kSlotBytes> kUnread{};
        decoder->decoder.DecodeFrame(
            kUnread, std::span<std::int16_t, corvane::g7231::kFrameSamples>(pcm, corvane::g7231::kFrameSamples), true);
        return C2W_OK;
    });
}

void c2w_g7231_destroy(c2w_g7231* decoder) { delete decoder; }

} // extern "C"
