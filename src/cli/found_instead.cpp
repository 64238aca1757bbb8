#include "cli/found_instead.h"

#include <vector>

namespace corvane::cli {

namespace {

constexpr std::uint16_t kPcm = 0x0001;
constexpr std::uint16_t kExtensible = 0xFFFE; // what most programs write for PCM in more than 16 bits

std::string Count(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

void FoundInstead::PassedOver(std::uint16_t formatTag) {
    if (formatTag == 0) {
        ++notRegular_;
    } else if (formatTag == kPcm || formatTag == kExtensible) {
        ++pcm_;
    } else {
        ++otherEncodings_;
    }
}

std::string FoundInstead::Warning(const std::string& source) const {
    std::vector<std::string> found;
    if (pcm_ != 0) found.push_back(Count(pcm_, "WAV file already in PCM", "WAV files already in PCM"));
    if (otherEncodings_ != 0) {
        found.push_back(Count(otherEncodings_, "WAV file in another encoding", "WAV files in other encodings") +
                        " (-a converts them)");
    }
    if (notRegular_ != 0) found.push_back(Count(notRegular_, "entry that is no regular file", "entries that are no regular file"));
    std::string text = "no recordings found in SOURCE '" + source + "': ";
    if (found.empty()) return text + "no file whose extension contains \"wav\" (is it the right folder, and is it mounted?)";
    for (std::size_t i = 0; i < found.size(); ++i) text += (i == 0 ? "" : ", ") + found[i];
    if (pcm_ != 0) text += "; were SOURCE and TARGET swapped?";
    return text;
}

} // namespace corvane::cli
