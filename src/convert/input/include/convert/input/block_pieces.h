// The audio of a recording read ahead in pieces of whole blocks and handed
// out a block at a time. The pieces start small and double up to 64 KiB,
// so that a long recording is read in few large reads while the file is
// still read as it is converted, not all at once before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "convert/input/recording_header.h"
#include "platform/file.h"

namespace corvane::convert {

class BlockPieces {
public:
    BlockPieces() = default;
    // `blockBytes`: one block of every channel; `audioBytes`: the audio to
    // read, whole frames of every channel.
    BlockPieces(std::size_t blockBytes, std::uint64_t audioBytes);

    bool Left() const { return consumed_ < audioBytes_; }
    // The next block, the last one shorter where the audio ends within it;
    // none when the file holds less of `audio` than it did when it was
    // opened (it shrank).
    std::optional<std::span<const std::uint8_t>> Next(const DataChunks& audio, platform::InputFile& file,
                                                      std::uint64_t fileSize);

private:
    std::uint64_t audioBytes_ = 0;
    std::uint64_t consumed_ = 0;
    std::size_t blockBytes_ = 0;
    std::size_t pieceBytes_ = 0;
    std::size_t largestPiece_ = 0;
    std::vector<std::uint8_t> input_;
    std::span<const std::uint8_t> piece_;
};

} // namespace corvane::convert
