// An input "file" over bytes in memory: the same reads and seeks as on a
// file holding those bytes, for callers that have a recording in memory.
#include "platform/file.h"

#include <algorithm>
#include <cstring>

namespace corvane::platform {

InputFile InputFile::InMemory(std::span<const std::uint8_t> bytes) { return InputFile(bytes); }

std::size_t InputFile::ReadMemory(std::span<std::uint8_t> buffer) {
    if (memoryPosition_ >= memory_.size()) return 0;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), memory_.size() - memoryPosition_));
    if (count != 0) std::memcpy(buffer.data(), memory_.data() + memoryPosition_, count);
    memoryPosition_ += count;
    return count;
}

} // namespace corvane::platform
