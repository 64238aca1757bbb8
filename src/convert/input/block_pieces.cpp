#include "convert/input/block_pieces.h"

#include <algorithm>

#include "convert/input/block.h"

namespace corvane::convert {

namespace {

constexpr std::size_t kFirstPieceBlocks = 4;
constexpr std::size_t kLargestPieceBlocks = 64 * 1024 / (2 * kChannelBlockBytes);
static_assert(kLargestPieceBlocks >= kFirstPieceBlocks);

} // namespace

BlockPieces::BlockPieces(std::size_t blockBytes, std::uint64_t audioBytes)
    : audioBytes_(audioBytes), blockBytes_(blockBytes), pieceBytes_(kFirstPieceBlocks * blockBytes),
      largestPiece_(kLargestPieceBlocks * blockBytes),
      input_(static_cast<std::size_t>(std::min<std::uint64_t>(largestPiece_, audioBytes))) {}

std::optional<std::span<const std::uint8_t>> BlockPieces::Next(const DataChunks& audio, platform::InputFile& file,
                                                               std::uint64_t fileSize) {
    if (piece_.empty()) {
        const auto wanted = std::span(input_).first(
            static_cast<std::size_t>(std::min<std::uint64_t>(pieceBytes_, audioBytes_ - consumed_)));
        if (audio.ReadAt(file, fileSize, consumed_, wanted) < wanted.size()) return std::nullopt;
        piece_ = wanted;
        pieceBytes_ = std::min(2 * pieceBytes_, largestPiece_);
    }
    const auto block = piece_.first(static_cast<std::size_t>(std::min<std::uint64_t>(blockBytes_, piece_.size())));
    piece_ = piece_.subspan(block.size());
    consumed_ += block.size();
    return block;
}

} // namespace corvane::convert
