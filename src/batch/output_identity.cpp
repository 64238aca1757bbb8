#include "output_identity.h"

#include <algorithm>
#include <type_traits>

#include "platform/path.h"

namespace corvane::batch {

std::filesystem::path::string_type OutputName(const std::filesystem::path& output,
                                              platform::FolderTraitsCache* traits) {
    if (traits && traits->IgnoresCase(output.parent_path())) return platform::CaseFoldedName(output);
    return platform::FoldedFileName(output);
}

bool OutputPathOrder::operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
    if (!traits) return platform::FileNameLess(a, b);
    return OutputName(a, traits) < OutputName(b, traits);
}

// Works on the text alone, so the output need not exist yet: "out/./a.wav" and "out/x/../a.wav"
// both become "out/a.wav".
std::filesystem::path OutputKey(const std::filesystem::path& path) { return path.lexically_normal(); }

std::vector<std::filesystem::path> OutputKeys(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::filesystem::path> keys;
    keys.reserve(paths.size());
    for (const auto& path : paths) keys.push_back(OutputKey(path));
    return keys;
}

std::uint64_t OutputHash(const std::filesystem::path& output, platform::FolderTraitsCache* traits) {
    // FNV-1a over the code units of the folded path, then a final mix.
    using Unit = std::make_unsigned_t<std::filesystem::path::value_type>;
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const auto unit : OutputName(OutputKey(output), traits)) {
        hash ^= static_cast<Unit>(unit);
        hash *= 0x100000001b3ULL;
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}

std::vector<std::uint64_t> DistinctHashes(const std::vector<std::filesystem::path>& outputs,
                                          platform::FolderTraitsCache* traits) {
    std::vector<std::uint64_t> hashes;
    hashes.reserve(outputs.size());
    for (const auto& output : outputs) hashes.push_back(OutputHash(output, traits));
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    return hashes;
}

std::vector<std::pair<std::uint64_t, std::size_t>> RepeatedHashes(const std::vector<std::uint64_t>& hashes) {
    std::vector<std::pair<std::uint64_t, std::size_t>> repeated;
    // Steps from one run of equal values to the next, which is why the input must be sorted: 3, 3,
    // 5, 7, 7, 7 gives (3, 2) and (7, 3).
    for (std::size_t i = 0; i < hashes.size();) {
        std::size_t j = i + 1;
        while (j < hashes.size() && hashes[j] == hashes[i]) ++j;
        if (j - i > 1) repeated.emplace_back(hashes[i], j - i);
        i = j;
    }
    return repeated;
}

} // namespace corvane::batch
