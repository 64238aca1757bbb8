// The SHA-256 of a file taken from the bytes a program reads or writes
// anyway: a file watched by a StreamDigest hands it every byte it reads or
// writes, with its position, and the digest takes them in file order as far
// as they follow on without a gap.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/sha256.h"

namespace corvane::platform {

class InputFile;

class StreamDigest {
public:
    // Bytes read at `position`: what lies past the bytes taken so far is
    // taken; a read that starts past them (after a seek forward) is left
    // for DigestToEnd, a read of bytes already taken changes nothing.
    void Read(std::uint64_t position, std::span<const std::uint8_t> bytes);
    // Bytes written at `position`: taken when they follow the bytes taken
    // so far; a write elsewhere (a header rewritten, a gap) means the
    // digest of what was written no longer is that of the file.
    void Wrote(std::uint64_t position, std::span<const std::uint8_t> bytes);

    // The bytes taken, from the start of the file on.
    std::uint64_t Taken() const { return taken_; }
    // False once a write went elsewhere than at the end of what was taken.
    bool InOrder() const { return inOrder_; }
    // The digest of the bytes taken; the digest starts again afterwards.
    Sha256Digest Final();

private:
    Sha256 sha_;
    std::uint64_t taken_ = 0;
    bool inOrder_ = true;
};

// Reads `file` (watched by `digest`) from the end of what `digest` has taken
// to the end of the file, so that the digest covers the whole file: its
// size and digest then. Raises FileError as reads do.
struct FileDigest {
    std::uint64_t bytes = 0;
    Sha256Digest sha256{};
};
FileDigest DigestToEnd(InputFile& file, StreamDigest& digest);

} // namespace corvane::platform
