// Reading a recording's RIFF/WAVE header: where its format record and its
// audio are, and what the format record says. The converter and the guard
// that keeps recordings from being replaced both classify files through it,
// so "a recording" means the same thing to both.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/recording_metadata.h"
#include "convert/result.h"
#include "convert/input/replace_rule.h"
#include "convert/settings.h"
#include "platform/file.h"

namespace corvane::convert {

inline constexpr std::uint16_t kFormatTagG729A = 0x0083;
inline constexpr std::uint16_t kFormatTagG7231 = 0xA100;

// Where the audio of one data chunk lies: its first byte, and its length as
// the chunk states it (may be more than the file holds), or, when the
// header was never completed, up to the end of the file.
struct AudioPiece {
    std::uint64_t position = 0;
    std::uint64_t size = 0;
};

// A recording's audio: the payload of its data chunk or, in a file with
// several, of each of them in file order, one after another (a recording
// has one format for all of them). Every chunk but the last lies whole in
// the file.
struct DataChunks {
    std::vector<AudioPiece> pieces; // never empty
    // The recorder never filled in the last chunk's size (0 or 0xFFFFFFFF,
    // as a crash or power cut leaves it, with no chunk list after it that
    // ends exactly at the end of the file; or a size that wrapped past
    // 2^32): its audio is taken to the end of the file.
    bool neverCompleted = false;

    std::uint64_t Position() const { return pieces.front().position; } // first audio byte
    std::size_t Count() const { return pieces.size(); }
    // The audio's length as the chunks state it.
    std::uint64_t StatedBytes() const;
    // The audio bytes of them that a file of `fileSize` bytes holds: their
    // sizes, or less when the file ends before.
    std::uint64_t HeldBytes(std::uint64_t fileSize) const;
    // Reads the audio from `offset` (counted through the chunks one after
    // another) into `out`, no further than the `fileSize` bytes of `file`:
    // the bytes read (fewer than asked only at the end of the audio).
    std::size_t ReadAt(platform::InputFile& file, std::uint64_t fileSize, std::uint64_t offset,
                       std::span<std::uint8_t> out) const;
};

struct RecordingHeader {
    std::uint64_t formatPosition = 0; // of the format chunk's id
    // The format tag; for WAVE_FORMAT_EXTENSIBLE naming G.729A or G.723.1
    // in its sub-format, that speech's tag.
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    // The file's chunk list is sound, begins with RIFF/WAVE and names both
    // the format and the data chunk.
    bool fromChunkList = false;
    bool riffWave = false; // the file begins with RIFF....WAVE (or RF64/BW64....WAVE)
    std::optional<DataChunks> data; // nullopt: no data chunk can be trusted
    // The samples per channel that a 'fact' chunk states, when there is one.
    std::optional<std::uint32_t> factSamples;
    // The texts of the LIST/INFO and 'bext' chunks the walk of the chunk
    // list went through (the first of each kind).
    RecordingMetadata metadata;
    // Why the chunk list was not enough (what is wrong, in which chunk, at
    // which offset), and why no data chunk was found when there is none.
    std::string problem;
};

// Finds the format and data chunks by walking the chunk list (chunks in any
// order; an odd-sized chunk written without its pad byte is accepted where
// the padded reading leads nowhere; RF64 and BW64 files with their 64-bit
// sizes; every data chunk of a sound list). A file whose list cannot be walked is
// read by the older first-byte rules, whose guesses are taken only where
// the list does not contradict them. A failure (code 0) when no format
// record can be read at all. Read errors are raised as platform::FileError.
// A file that does not begin with RIFF....WAVE says so first.
Result<RecordingHeader> ReadRecordingHeader(platform::InputFile& file);

// Why a file whose header was read is refused for it: `problem`, after
// "not a RIFF/WAVE file: " when the file does not begin with RIFF....WAVE.
std::string HeaderFault(const RecordingHeader& header, std::string problem);

// G.729A or G.723.1 speech: a file this program converts.
constexpr bool IsSpeechFormat(std::uint16_t formatTag) {
    return formatTag == kFormatTagG729A || formatTag == kFormatTagG7231;
}

// The WAVE format tags of the other encodings libsndfile reads: PCM, MS
// ADPCM, IEEE float, A-law, µ-law, IMA ADPCM, G.723 ADPCM, GSM 6.10, G.721
// ADPCM, and the extensible format that names one of them.
constexpr bool IsOtherEncoding(std::uint16_t formatTag) {
    switch (formatTag) {
    case 0x0001: case 0x0002: case 0x0003: case 0x0006: case 0x0007: case 0x0011: case 0x0014: case 0x0031:
    case 0x0040: case 0xFFFE:
        return true;
    default:
        return false;
    }
}

// "0x0083": a format tag as reasons give it.
std::string FormatTagText(std::uint16_t formatTag);

// Why a sound WAV file in format `formatTag` that is no recording of
// `kinds` is passed over.
std::string PassOverReason(std::uint16_t formatTag, RecordingKinds kinds);

// A file of one of `kinds` by its header: G.729A or G.723.1 speech, and
// with every encoding also a sound WAV file in another one.
bool IsRecordingHeader(const RecordingHeader& header, RecordingKinds kinds);

// What stands at a path.
enum class ExistingFile {
    None,       // nothing, or a dangling link
    Recording,  // a G.729A or G.723.1 recording
    // With every encoding: a sound WAV file in another encoding that a run
    // would convert, without the output mark.
    OtherEncodingRecording,
    // With every encoding: a WAV file known to be this program's output,
    // by the output mark, or as exactly the unmarked output asked about.
    OwnOutput,
    Other,      // anything else: another file, a folder, a pipe, ...
    Unreadable, // a file that cannot be opened or read; the reason in *error
};
ExistingFile ClassifyExistingFile(const std::filesystem::path& path, RecordingKinds kinds, int* error = nullptr,
                                  const UnmarkedOutput* earlier = nullptr);
// The same for a file already open.
ExistingFile ClassifyOpenFile(platform::InputFile& file, RecordingKinds kinds, const UnmarkedOutput* earlier = nullptr);
constexpr bool IsRecording(ExistingFile kind) {
    return kind == ExistingFile::Recording || kind == ExistingFile::OtherEncodingRecording;
}

// Why no output may be put at `path` (a recording of the rule's kinds
// stands there, or a file that cannot be told apart from one), or nothing
// when nothing that matters stands there: an earlier output of this program
// that the rule knows may go.
std::optional<Failure> ReasonNotToReplace(const std::filesystem::path& path, const ReplaceRule& rule);

} // namespace corvane::convert
