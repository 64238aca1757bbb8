// The texts a recording carries beside its audio: the sub-chunks of its
// LIST/INFO chunk and the text fields of a Broadcast Wave 'bext' chunk, as
// the recorder wrote them (bytes, not necessarily UTF-8), for the outputs
// and the report.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::convert {

// One INFO text: its four-character id ("INAM", "ICMT", ...) and its bytes
// up to the first NUL.
struct InfoText {
    std::array<char, 4> id{};
    std::string text;

    std::string_view Id() const { return {id.data(), id.size()}; }
    bool operator==(const InfoText&) const = default;
};

// The text fields of a 'bext' chunk, each up to its first NUL.
struct BextTexts {
    std::string description;         // 256 bytes in the chunk
    std::string originator;          // 32
    std::string originatorReference; // 32
    std::string originationDate;     // 10: "yyyy-mm-dd"
    std::string originationTime;     // 8: "hh:mm:ss"
    bool operator==(const BextTexts&) const = default;
};

struct RecordingMetadata {
    std::vector<InfoText> info; // in file order; empty texts left out
    std::optional<BextTexts> bext;

    bool Empty() const { return info.empty() && !bext; }
    bool operator==(const RecordingMetadata&) const = default;

    // The INFO texts an output carries: the INFO chunk's, and, for an id it
    // lacks, the bext chunk's description as ICMT (comment), its originator
    // as IART (artist) and its origination date and time as ICRD (creation
    // date, "yyyy-mm-dd hh:mm:ss").
    std::vector<InfoText> Carried() const;
    // The size of the LIST/INFO chunk that holds Carried() in a WAV output
    // (0 when there is no text to carry).
    std::uint64_t InfoListBytes() const;
};

// The INFO id that carries `id` as a text of the common tag sets, or
// nothing: INAM title, IART artist, ICMT comment, ICOP copyright, ICRD
// date, IGNR genre, IPRD album, ISFT software, ITRK track number.
enum class TagKind { Title, Artist, Comment, Copyright, Date, Genre, Album, Software, TrackNumber };
std::optional<TagKind> TagKindOf(std::string_view id);

} // namespace corvane::convert
