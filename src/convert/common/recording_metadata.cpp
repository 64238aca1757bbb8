#include "convert/recording_metadata.h"

#include <algorithm>
#include <cstring>

namespace corvane::convert {

namespace {

InfoText Text(const char (&id)[5], std::string text) {
    InfoText info;
    std::memcpy(info.id.data(), id, 4);
    info.text = std::move(text);
    return info;
}

} // namespace

std::vector<InfoText> RecordingMetadata::Carried() const {
    std::vector<InfoText> carried = info;
    if (!bext) return carried;
    const auto add = [&](const char (&id)[5], std::string text) {
        if (text.empty()) return;
        const bool present =
            std::any_of(carried.begin(), carried.end(), [&](const InfoText& t) { return t.Id() == id; });
        if (!present) carried.push_back(Text(id, std::move(text)));
    };
    add("ICMT", bext->description);
    add("IART", bext->originator);
    std::string when = bext->originationDate;
    if (!bext->originationTime.empty()) when += (when.empty() ? "" : " ") + bext->originationTime;
    add("ICRD", when);
    return carried;
}

std::uint64_t RecordingMetadata::InfoListBytes() const {
    const std::vector<InfoText> texts = Carried();
    if (texts.empty()) return 0;
    std::uint64_t bytes = 12; // "LIST", its size, "INFO"
    for (const InfoText& text : texts) {
        const std::uint64_t size = text.text.size() + 1;
        bytes += 8 + size + size % 2;
    }
    return bytes;
}

std::optional<TagKind> TagKindOf(std::string_view id) {
    struct Entry {
        std::string_view id;
        TagKind kind;
    };
    static constexpr Entry kEntries[] = {
        {"INAM", TagKind::Title},     {"IART", TagKind::Artist}, {"ICMT", TagKind::Comment},
        {"ICOP", TagKind::Copyright}, {"ICRD", TagKind::Date},   {"IGNR", TagKind::Genre},
        {"IPRD", TagKind::Album},     {"ISFT", TagKind::Software}, {"ITRK", TagKind::TrackNumber},
    };
    for (const Entry& entry : kEntries) {
        if (entry.id == id) return entry.kind;
    }
    return std::nullopt;
}

} // namespace corvane::convert
