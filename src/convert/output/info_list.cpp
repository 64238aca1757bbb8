#include "convert/output/info_list.h"

#include <algorithm>

namespace corvane::convert {

namespace {

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

std::vector<std::uint8_t> InfoListChunk(const RecordingMetadata& metadata) {
    const std::vector<InfoText> texts = metadata.Carried();
    if (texts.empty()) return {};
    std::vector<std::uint8_t> chunk{'L', 'I', 'S', 'T', 0, 0, 0, 0, 'I', 'N', 'F', 'O'};
    for (const InfoText& text : texts) {
        const std::size_t at = chunk.size();
        chunk.insert(chunk.end(), text.id.begin(), text.id.end());
        chunk.resize(at + 8);
        const auto size = static_cast<std::uint32_t>(text.text.size() + 1);
        Put32(chunk, at + 4, size);
        chunk.insert(chunk.end(), text.text.begin(), text.text.end());
        chunk.push_back(0);
        if (size % 2 != 0) chunk.push_back(0);
    }
    Put32(chunk, 4, static_cast<std::uint32_t>(chunk.size() - 8));
    return chunk;
}

} // namespace corvane::convert
