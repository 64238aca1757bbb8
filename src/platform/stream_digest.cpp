#include "platform/stream_digest.h"

#include <algorithm>
#include <vector>

#include "platform/file.h"

namespace corvane::platform {

void StreamDigest::Read(std::uint64_t position, std::span<const std::uint8_t> bytes) {
    const std::uint64_t end = position + bytes.size();
    if (position > taken_ || end <= taken_) return;
    sha_.Update(bytes.subspan(static_cast<std::size_t>(taken_ - position)));
    taken_ = end;
}

void StreamDigest::Wrote(std::uint64_t position, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (position != taken_) {
        inOrder_ = false;
        return;
    }
    sha_.Update(bytes);
    taken_ += bytes.size();
}

Sha256Digest StreamDigest::Final() {
    taken_ = 0;
    inOrder_ = true;
    return sha_.Final();
}

FileDigest DigestToEnd(InputFile& file, StreamDigest& digest) {
    file.WatchReads(&digest);
    file.Seek(digest.Taken());
    // Mostly nothing is left (the file was read to its end): a buffer the
    // size of what is, read until a read comes back short.
    const std::uint64_t size = file.Size();
    const std::uint64_t left = size > digest.Taken() ? size - digest.Taken() : 0;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(left + 1, 256 * 1024)));
    while (file.Read(buffer) == buffer.size()) {
    }
    file.WatchReads(nullptr);
    const std::uint64_t bytes = digest.Taken();
    return FileDigest{bytes, digest.Final()};
}

} // namespace corvane::platform
