#include "convert/input/recording_header.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "convert/wave_header.h"
#include "convert/input/earlier_output.h"
#include "convert/output_path_kind.h"
#include "platform/path.h"

namespace corvane::convert {

namespace {

// WAVE_FORMAT_EXTENSIBLE: its format chunk holds 40 bytes, the sub-format
// GUID from byte 24 on.
constexpr std::uint16_t kFormatTagExtensible = 0xFFFE;
constexpr std::uint32_t kExtensibleFormatBytes = 40;
constexpr std::uint64_t kSubFormatOffset = 24;

using ChunkId = std::array<std::uint8_t, 4>;

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
std::uint64_t Get64(const std::uint8_t* p) { return std::uint64_t{Get32(p)} | (std::uint64_t{Get32(p + 4)} << 32); }

bool Is(const ChunkId& id, const char (&name)[5]) { return std::memcmp(id.data(), name, 4) == 0; }

bool IsDataIgnoringCase(const ChunkId& id) {
    constexpr char kData[] = "data";
    for (std::size_t i = 0; i < 4; ++i) {
        if ((id[i] | 0x20) != kData[i]) return false;
    }
    return true;
}

// A chunk id is four printable ASCII characters (spaces included).
bool IsChunkName(const ChunkId& id) {
    return std::all_of(id.begin(), id.end(), [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

// 'fmt ' for a printable id, its bytes in hex otherwise.
std::string Describe(const ChunkId& id) {
    if (IsChunkName(id)) {
        std::string name(1, '\'');
        name.append(id.begin(), id.end());
        name.push_back('\'');
        return name;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", id[0], id[1], id[2], id[3]);
    return std::string("bytes ") + text;
}


struct ChunkHeader {
    ChunkId id{};
    std::uint32_t size = 0;
};

std::optional<ChunkHeader> ReadChunkHeader(platform::InputFile& file, std::uint64_t position, std::uint64_t fileSize) {
    if (position + 8 > fileSize) return std::nullopt;
    std::array<std::uint8_t, 8> bytes{};
    file.Seek(position);
    if (file.Read(bytes) != bytes.size()) return std::nullopt;
    ChunkHeader header;
    std::copy_n(bytes.begin(), 4, header.id.begin());
    header.size = Get32(bytes.data() + 4);
    return header;
}

// Recorders write a handful of chunks; a list longer than this is damage.
constexpr std::size_t kMostChunks = 1024;

// Whether the bytes from `position` to the end of the file are a sound
// chunk list that ends exactly there: named chunks whose sizes lead from one
// to the next (odd sizes padded, the last pad byte optional). Audio bytes
// that happen to look like a chunk id do not pass.
bool ChunkListEndsAtEndOfFile(platform::InputFile& file, std::uint64_t position, std::uint64_t fileSize) {
    for (std::size_t chunks = 0; position != fileSize; ++chunks) {
        const auto header = ReadChunkHeader(file, position, fileSize);
        if (chunks == kMostChunks || !header || !IsChunkName(header->id)) return false;
        const std::uint64_t end = position + 8 + header->size;
        if (end > fileSize) return false;
        position = end + (header->size % 2 != 0 && end < fileSize ? 1 : 0);
    }
    return true;
}

// How a data chunk states the length of its audio.
struct StatedSize {
    std::uint64_t bytes = 0;
    bool unfilled = false; // 0 or all ones: the recorder never filled it in
    bool wraps = false;    // a 32-bit count, which a long recording wraps past 2^32
};

// The size of a data chunk whose 32-bit size field holds `size`.
constexpr StatedSize ThirtyTwoBitSize(std::uint32_t size) { return {size, size == 0 || size == 0xFFFFFFFFu, true}; }

// One data chunk found, and whether its size was never filled in.
struct FoundData {
    AudioPiece piece;
    bool neverCompleted = false;
};

// The data chunk whose audio starts at `position`, with the size it states.
// A recorder writes the header first and fills in the sizes when the call
// ends; one that crashed or lost power left 0 (or 0xFFFFFFFF, "still
// growing") there. Such a size is believed only when what follows the
// chunk header is a chunk list that ends exactly at the end of the file
// (a closed recording with, say, a LIST chunk after its empty audio);
// otherwise the audio runs to the end of the file. So does the audio of a
// last chunk whose 32-bit size is what the file holds less a multiple of
// 2^32 (a recorder's counter that wrapped), unless a chunk list that ends
// the file follows where the size says the audio ends.
FoundData DataChunkAt(platform::InputFile& file, std::uint64_t position, StatedSize stated, std::uint64_t fileSize) {
    FoundData data{{position, stated.bytes}, false};
    const std::uint64_t held = fileSize > position ? fileSize - position : 0;
    if (stated.unfilled) {
        if (held == 0) return data;
        if (stated.bytes == 0 && ChunkListEndsAtEndOfFile(file, position, fileSize)) return data;
    } else {
        constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
        const bool wrapped = stated.wraps && held > stated.bytes && (held - stated.bytes) % kWrap == 0 &&
                             !ChunkListEndsAtEndOfFile(file, position + stated.bytes, fileSize);
        if (!wrapped) return data;
    }
    data.piece.size = held;
    data.neverCompleted = true;
    return data;
}

// The bytes of a text field up to its first NUL.
std::string TextUpToNul(std::span<const std::uint8_t> bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), end);
}

// Recorders write a few short texts; a longer list is read no further.
constexpr std::uint32_t kMostInfoBytes = 64 * 1024;

// The texts of the LIST chunk whose payload of `size` bytes starts at
// `position`, when it is of type INFO: its sub-chunks, each an id, a size
// and a text (NUL-terminated, padded to an even size), as far as they lie
// inside the list. The mark this program puts in the outputs of runs that
// take every encoding (ISFT "Corvane2Wav") is no text of the recording. True
// when it was an INFO list.
bool ReadInfoList(platform::InputFile& file, std::uint64_t position, std::uint32_t size,
                  std::vector<InfoText>& texts) {
    std::vector<std::uint8_t> list(std::min(size, kMostInfoBytes));
    file.Seek(position);
    if (file.Read(list) != list.size() || std::memcmp(list.data(), "INFO", 4) != 0) return false;
    for (std::size_t at = 4; at + 8 <= list.size();) {
        InfoText text;
        std::copy_n(list.begin() + static_cast<std::ptrdiff_t>(at), 4, text.id.begin());
        const std::uint32_t textSize = Get32(list.data() + at + 4);
        const ChunkId id{list[at], list[at + 1], list[at + 2], list[at + 3]};
        if (!IsChunkName(id) || textSize > list.size() - at - 8) break;
        text.text = TextUpToNul(std::span(list).subspan(at + 8, textSize));
        const bool mark = text.Id() == "ISFT" && text.text == "Corvane2Wav";
        if (!text.text.empty() && !mark) texts.push_back(std::move(text));
        at += 8 + textSize + textSize % 2;
    }
    return true;
}

// The text fields at the start of a 'bext' chunk: description (256 bytes),
// originator (32), originator reference (32), origination date (10) and
// time (8). None when the chunk is too short for them or they are all empty.
std::optional<BextTexts> ReadBext(platform::InputFile& file, std::uint64_t position, std::uint32_t size) {
    std::array<std::uint8_t, 256 + 32 + 32 + 10 + 8> fields{};
    if (size < fields.size()) return std::nullopt;
    file.Seek(position);
    if (file.Read(fields) != fields.size()) return std::nullopt;
    const auto field = [&](std::size_t at, std::size_t length) { return TextUpToNul(std::span(fields).subspan(at, length)); };
    BextTexts bext{field(0, 256), field(256, 32), field(288, 32), field(320, 10), field(330, 8)};
    if (bext == BextTexts{}) return std::nullopt;
    return bext;
}

// What the walk of the chunk list found.
struct ChunkWalk {
    bool riffWave = false;                   // the file starts with RIFF....WAVE (or RF64, BW64)
    bool rf64 = false;                       // RF64 or BW64: 64-bit sizes in its 'ds64' chunk
    std::optional<std::uint64_t> ds64DataSize;
    std::optional<std::uint64_t> format;     // position of the first sound 'fmt ' chunk
    std::optional<DataChunks> data;          // every 'data' chunk
    std::optional<std::uint32_t> factSamples;
    RecordingMetadata metadata;
    bool infoRead = false;
    std::vector<std::uint64_t> chunkStarts;  // every chunk the walk went through
    // The list says nothing about the bytes from here on: where the walk
    // stopped, or after the header of a chunk whose size cannot be right.
    std::uint64_t openFrom = 0;
    std::string problem; // why the walk stopped short; empty when it found both chunks
};

// Walks the chunks from offset 12 (whatever the first 12 bytes say) until
// both the format and the data chunk are found, and on through the chunks
// after them as far as they are sound, for further data chunks. Odd-sized
// chunks are padded to an even size; where the padded position holds no
// chunk but the unpadded one does, the writer left the pad byte out and the
// walk goes on from there.
ChunkWalk WalkChunks(platform::InputFile& file, std::uint64_t fileSize) {
    ChunkWalk walk;
    std::array<std::uint8_t, 12> start{};
    file.Seek(0);
    if (file.Read(start) == start.size() && std::memcmp(start.data() + 8, "WAVE", 4) == 0) {
        walk.rf64 = std::memcmp(start.data(), "RF64", 4) == 0 || std::memcmp(start.data(), "BW64", 4) == 0;
        walk.riffWave = walk.rf64 || std::memcmp(start.data(), "RIFF", 4) == 0;
    }
    // The first few bytes of a chunk's payload.
    const auto payload = [&](std::uint64_t position, auto& bytes) {
        file.Seek(position + 8);
        return file.Read(bytes) == bytes.size();
    };

    // A chunk could start at `position`: a name, a size that fits (a data
    // chunk may run to the end), and after it the end of the file or, for
    // `depth` more chunks, again a chunk that could start there.
    const auto plausibleAt = [&](auto& self, std::uint64_t position, int depth) -> bool {
        const auto header = ReadChunkHeader(file, position, fileSize);
        if (!header || !IsChunkName(header->id)) return false;
        if (Is(header->id, "data")) return true;
        const std::uint64_t end = position + 8 + header->size;
        if (end > fileSize) return false;
        if (depth == 0 || end >= fileSize - (header->size % 2)) return true;
        return self(self, end + (header->size % 2), depth - 1) || (header->size % 2 != 0 && self(self, end, depth - 1));
    };
    auto at = [](std::uint64_t position) { return " at offset " + std::to_string(position); };
    auto pastTheEnd = [&](const ChunkHeader& h, std::uint64_t position) {
        return "chunk " + Describe(h.id) + at(position) + ": its size " + std::to_string(h.size) +
               " runs past the end of the file (" + std::to_string(fileSize) + " bytes)";
    };

    std::uint64_t position = 12;
    for (;;) {
        // Past the format and a data chunk, the walk only looks for more
        // data chunks: whatever is not sound there ends it, unremarked.
        const bool tail = walk.format && walk.data;
        if (walk.chunkStarts.size() == kMostChunks) {
            if (tail) break;
            walk.openFrom = position;
            walk.problem = "no 'fmt ' and 'data' chunks among the first " + std::to_string(kMostChunks) + " chunks";
            break;
        }
        const auto header = ReadChunkHeader(file, position, fileSize);
        if (!header) {
            if (tail) break;
            walk.openFrom = position;
            walk.problem = walk.format ? "no 'data' chunk" : "no 'fmt ' chunk";
            if (position < fileSize) {
                walk.problem += " (" + std::to_string(fileSize - position) + " stray bytes" + at(position) +
                                " after the last chunk)";
            }
            break;
        }
        if (!IsChunkName(header->id)) {
            if (tail) break;
            walk.openFrom = position;
            walk.problem = "no chunk" + at(position) + " (" + Describe(header->id) + " are not a chunk id)";
            break;
        }
        std::uint64_t end = position + 8 + header->size;
        std::uint64_t size = header->size;
        if (Is(header->id, "data")) {
            StatedSize stated = ThirtyTwoBitSize(header->size);
            if (walk.rf64 && walk.ds64DataSize && header->size == 0xFFFFFFFFu) {
                // RF64's size is in its 'ds64' chunk.
                const std::uint64_t bytes = *walk.ds64DataSize;
                stated = {bytes, bytes == 0 || bytes == ~std::uint64_t{0}, false};
            }
            const FoundData found = DataChunkAt(file, position + 8, stated, fileSize);
            if (!walk.data) walk.data = DataChunks{};
            walk.data->pieces.push_back(found.piece);
            walk.data->neverCompleted = found.neverCompleted;
            walk.chunkStarts.push_back(position);
            size = found.piece.size;
            end = position + 8 + size;
            if (found.neverCompleted || end > fileSize) {
                // A recording cut short, or one whose header was never
                // completed: its audio runs to the end of the file, and
                // nothing can follow it.
                if (!walk.format) {
                    walk.openFrom = fileSize;
                    walk.problem = "no 'fmt ' chunk before the 'data' chunk" + at(position) +
                                   ", which runs to the end of the file";
                }
                break;
            }
        } else {
            if (end > fileSize) {
                if (tail) break;
                walk.chunkStarts.push_back(position); // its header stands, its size cannot
                walk.openFrom = position + 8;
                walk.problem = pastTheEnd(*header, position);
                break;
            }
            if (Is(header->id, "fmt ") && !walk.format) {
                if (header->size < 16) {
                    walk.openFrom = position;
                    walk.problem = "'fmt ' chunk" + at(position) + ": its size " + std::to_string(header->size) +
                                   " is too small for a format (16 bytes at least)";
                    break;
                }
                walk.format = position;
            }
            std::array<std::uint8_t, 16> sizes{};
            if (walk.rf64 && Is(header->id, "ds64") && !walk.ds64DataSize && header->size >= sizes.size() &&
                payload(position, sizes)) {
                walk.ds64DataSize = Get64(sizes.data() + 8); // after the RIFF size
            }
            if (Is(header->id, "LIST") && !walk.infoRead && header->size >= 4) {
                // The output mark alone is no list of the recording's texts.
                walk.infoRead = ReadInfoList(file, position + 8, header->size, walk.metadata.info) &&
                                !walk.metadata.info.empty();
            }
            if (Is(header->id, "bext") && !walk.metadata.bext) walk.metadata.bext = ReadBext(file, position + 8, header->size);
            std::array<std::uint8_t, 4> samples{};
            if (Is(header->id, "fact") && !walk.factSamples && header->size >= samples.size() &&
                payload(position, samples)) {
                walk.factSamples = Get32(samples.data());
            }
            walk.chunkStarts.push_back(position);
        }
        position = end;
        if (size % 2 != 0) {
            // Padded, unless the pad byte was plainly left out.
            constexpr int kLookAhead = 2;
            const bool padded = end + 1 <= fileSize &&
                                (end + 1 == fileSize || plausibleAt(plausibleAt, end + 1, kLookAhead) ||
                                 !plausibleAt(plausibleAt, end, kLookAhead));
            if (padded) position = end + 1;
        }
    }
    return walk;
}

// The older rules, for files whose chunk list cannot be walked: the first
// chunk is the format chunk when its id begins with f, m or t, the second
// one otherwise; the data chunk is the first 4-byte group after the format
// chunk whose first byte is d, a or t. A guess is taken only where the list,
// as far as it could be walked, leaves room for it: at one of its chunks or
// past the point where it stopped making sense. Positions never wrap
// around: an absurd size points past the end of the file.
class OlderRules {
public:
    OlderRules(platform::InputFile& file, const ChunkWalk& walk) : file_(file), walk_(walk) {}

    std::optional<std::uint64_t> FormatPosition(std::string& problem) {
        if (walk_.format) return walk_.format;
        std::array<std::uint8_t, 20> start{};
        file_.Seek(0);
        if (file_.Read(start) == 0) {
            problem = "empty file";
            return std::nullopt;
        }
        const std::uint8_t first = start[12];
        const std::uint64_t guess =
            (first == 'f' || first == 'm' || first == 't') ? 12u : std::uint64_t{Get32(&start[16])} + 20u;
        if (!Allowed(guess)) {
            problem = walk_.problem + "; the format chunk taken" + At(guess) + " would lie inside another chunk";
            return std::nullopt;
        }
        return guess;
    }

    // The data chunk after the format record at `formatPosition`, whose
    // chunk size is `formatSize`.
    std::optional<DataChunks> Data(std::uint64_t formatPosition, std::uint32_t formatSize, std::string& problem) {
        if (walk_.data) return walk_.data;
        std::uint64_t position = formatPosition + (formatSize > 16 ? 8u + formatSize : 24u);
        file_.Seek(position);
        ChunkId group{};
        for (;;) {
            const std::size_t got = file_.Read(group);
            if (got < group.size()) {
                problem = walk_.problem + "; no data chunk follows the format chunk";
                return std::nullopt;
            }
            if (group[0] == 'd' || group[0] == 'a' || group[0] == 't') break;
            position += got;
        }
        if (!IsDataIgnoringCase(group)) {
            problem = walk_.problem + "; " + Describe(group) + At(position) +
                      (IsChunkName(group) ? " is" : " are") + " not a data chunk id";
            return std::nullopt;
        }
        if (!Allowed(position)) {
            problem = walk_.problem + "; the data chunk" + At(position) + " would lie inside another chunk";
            return std::nullopt;
        }
        std::array<std::uint8_t, 4> size{};
        const std::size_t got = file_.Read(size);
        if (got == 0) {
            problem = walk_.problem + "; the size of the data chunk" + At(position) + " is missing";
            return std::nullopt;
        }
        if (got < size.size()) return DataChunks{{{position + 4 + got, Get32(size.data())}}, false};
        const FoundData found = DataChunkAt(file_, position + 8, ThirtyTwoBitSize(Get32(size.data())), file_.Size());
        return DataChunks{{found.piece}, found.neverCompleted};
    }

private:
    static std::string At(std::uint64_t position) { return " at offset " + std::to_string(position); }

    bool Allowed(std::uint64_t position) const {
        return position >= walk_.openFrom ||
               std::find(walk_.chunkStarts.begin(), walk_.chunkStarts.end(), position) != walk_.chunkStarts.end();
    }

    platform::InputFile& file_;
    const ChunkWalk& walk_;
};

constexpr std::string_view kNotRiff = "not a RIFF/WAVE file: ";

} // namespace

std::string HeaderFault(const RecordingHeader& header, std::string problem) {
    if (header.riffWave) return problem;
    return std::string(kNotRiff) + problem;
}

Result<RecordingHeader> ReadRecordingHeader(platform::InputFile& file) {
    const std::uint64_t fileSize = file.Size();
    const ChunkWalk walk = WalkChunks(file, fileSize);
    OlderRules older(file, walk);

    RecordingHeader header;
    header.riffWave = walk.riffWave;
    std::string problem;
    const auto formatPosition = older.FormatPosition(problem);
    if (!formatPosition) {
        // An empty file is just that.
        if (fileSize != 0) problem = HeaderFault(header, std::move(problem));
        return Failure{0, std::move(problem), FailureReason::NotARecording};
    }
    header.formatPosition = *formatPosition;
    std::array<std::uint8_t, 24> record{};
    file.Seek(header.formatPosition);
    if (file.Read(record) == 0) {
        problem = walk.problem.empty() ? "no format chunk" : walk.problem + "; no format chunk";
        if (!walk.format) problem += " at offset " + std::to_string(header.formatPosition);
        return Failure{0, HeaderFault(header, std::move(problem)), FailureReason::NotARecording};
    }
    header.formatTag = Get16(&record[8]);
    header.channels = Get16(&record[10]);
    header.samplesPerSecond = Get32(&record[12]);
    header.blockAlign = Get16(&record[20]);
    if (header.formatTag == kFormatTagExtensible && Get32(&record[4]) >= kExtensibleFormatBytes) {
        // WAVE_FORMAT_EXTENSIBLE names its encoding in the first two bytes
        // of its sub-format GUID: speech is speech in either wrapping.
        std::array<std::uint8_t, 2> subFormat{};
        file.Seek(header.formatPosition + 8 + kSubFormatOffset);
        if (file.Read(subFormat) == subFormat.size() && IsSpeechFormat(Get16(subFormat.data()))) {
            header.formatTag = Get16(subFormat.data());
        }
    }
    header.fromChunkList = walk.riffWave && walk.problem.empty();
    header.problem = walk.problem;
    header.factSamples = walk.factSamples;
    header.metadata = walk.metadata;
    if (IsSpeechFormat(header.formatTag)) {
        std::string dataProblem;
        header.data = older.Data(header.formatPosition, Get32(&record[4]), dataProblem);
        if (!header.data) header.problem = dataProblem;
    } else if (header.fromChunkList) {
        header.data = walk.data; // another encoding's audio, as the chunk list gives it
    } else {
        header.problem = (walk.problem.empty() ? std::string() : walk.problem + "; ") + "format tag " +
                         FormatTagText(header.formatTag) + " at offset " + std::to_string(header.formatPosition + 8);
    }
    return header;
}

std::uint64_t DataChunks::StatedBytes() const {
    std::uint64_t bytes = 0;
    for (const AudioPiece& piece : pieces) bytes += piece.size;
    return bytes;
}

std::uint64_t DataChunks::HeldBytes(std::uint64_t fileSize) const {
    std::uint64_t bytes = 0;
    for (const AudioPiece& piece : pieces) {
        bytes += std::min(piece.size, fileSize > piece.position ? fileSize - piece.position : 0);
    }
    return bytes;
}

std::size_t DataChunks::ReadAt(platform::InputFile& file, std::uint64_t fileSize, std::uint64_t offset,
                               std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    for (const AudioPiece& piece : pieces) {
        if (done == out.size()) break;
        const std::uint64_t held = std::min(piece.size, fileSize > piece.position ? fileSize - piece.position : 0);
        if (offset >= held) {
            offset -= held;
            continue;
        }
        const auto wanted =
            out.subspan(done, static_cast<std::size_t>(std::min<std::uint64_t>(held - offset, out.size() - done)));
        file.Seek(piece.position + offset);
        const std::size_t got = file.Read(wanted);
        done += got;
        if (got < wanted.size()) break;
        offset = 0;
    }
    return done;
}

std::string FormatTagText(std::uint16_t formatTag) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", formatTag);
    return text;
}

std::string PassOverReason(std::uint16_t formatTag, RecordingKinds kinds) {
    return std::string(kinds == RecordingKinds::AllEncodings ? "not a recording in an encoding this program reads"
                                                             : "not a G.729A or G.723.1 recording") +
           " (format tag " + FormatTagText(formatTag) + ")";
}

bool IsRecordingHeader(const RecordingHeader& header, RecordingKinds kinds) {
    if (IsSpeechFormat(header.formatTag)) return true;
    return kinds == RecordingKinds::AllEncodings && header.fromChunkList && IsOtherEncoding(header.formatTag);
}

ExistingFile ClassifyOpenFile(platform::InputFile& file, RecordingKinds kinds, const UnmarkedOutput* earlier) {
    const auto header = ReadRecordingHeader(file);
    if (!header || !IsRecordingHeader(*header, kinds)) return ExistingFile::Other;
    if (IsSpeechFormat(header->formatTag)) return ExistingFile::Recording;
    std::array<std::uint8_t, kMarkedWaveHeaderBytes> start{};
    file.Seek(0);
    const auto read = std::span(start).first(file.Read(start));
    if (CarriesOutputMark(read)) return ExistingFile::OwnOutput;
    if (earlier && IsEarlierOutput(file, read, *earlier)) return ExistingFile::OwnOutput;
    return ExistingFile::OtherEncodingRecording;
}

ExistingFile ClassifyExistingFile(const std::filesystem::path& path, RecordingKinds kinds, int* error,
                                  const UnmarkedOutput* earlier) {
    auto file = platform::InputFile::Open(path);
    if (!file) {
        const int code = file.Error().code;
        if (code == ENOENT || code == ENOTDIR) return ExistingFile::None;
        if (code == EINVAL) return ExistingFile::Other; // not a regular file
        if (error) *error = code;
        return ExistingFile::Unreadable;
    }
    try {
        return ClassifyOpenFile(*file, kinds, earlier);
    } catch (const platform::FileError& e) {
        if (error) *error = e.Code();
        return ExistingFile::Unreadable;
    }
}

std::optional<Failure> ReasonNotToReplace(const std::filesystem::path& path, const ReplaceRule& rule) {
    std::error_code statusError;
    const auto type = std::filesystem::status(path, statusError).type();
    // Nothing there (a dangling link included): nothing to open. Most
    // outputs are new, and on a tmpfs every look-up of a missing name waits
    // on the folder's lock.
    if (type == std::filesystem::file_type::not_found) return std::nullopt;
    if (auto other = NotARegularFile(path, type)) return other;
    if (rule.recording && platform::IdentityOf(path) == rule.recording) {
        return Failure{0, "the output would replace the recording itself (target folder is the source folder)",
                       FailureReason::WouldReplaceRecording};
    }
    int error = 0;
    switch (ClassifyExistingFile(path, rule.kinds, &error, rule.earlier ? &*rule.earlier : nullptr)) {
    case ExistingFile::Recording:
        return Failure{0, "would replace the recording " + platform::PathToUtf8(path), FailureReason::WouldReplaceRecording};
    case ExistingFile::OtherEncodingRecording:
        return Failure{0,
                       "would replace the recording " + platform::PathToUtf8(path) +
                           " (a WAV recording: with --all-encodings only what this program wrote there is replaced)",
                       FailureReason::WouldReplaceRecording};
    case ExistingFile::Unreadable:
        return Failure{error, "cannot tell whether " + platform::PathToUtf8(path) + " is a recording: " +
                                  platform::ErrorText(error),
                       FailureReason::SourceUnreadable};
    case ExistingFile::None:
    case ExistingFile::OwnOutput:
    case ExistingFile::Other:
        break;
    }
    return std::nullopt;
}

} // namespace corvane::convert
