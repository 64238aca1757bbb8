// SHA-256 (FIPS 180-4), computed as the bytes go by: the digest of a file
// read or written once, without a second pass over it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvane::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// How the blocks are compressed: with the processor's SHA instructions where
// it has them (x86 SHA extensions), or portably. Both give the same digest;
// tests take each.
enum class Sha256Engine : std::uint8_t { Best, Portable };

class Sha256 {
public:
    explicit Sha256(Sha256Engine engine = Sha256Engine::Best);
    void Reset();
    // Adds `bytes` to the message.
    void Update(std::span<const std::uint8_t> bytes);
    // The digest of everything added since the last reset; the object is
    // reset afterwards.
    Sha256Digest Final();

private:
    // Compresses `count` whole blocks of 64 bytes.
    void Compress(const std::uint8_t* blocks, std::size_t count);
    bool hardware_ = false;
    std::array<std::uint32_t, 8> state_{};
    std::array<std::uint8_t, 64> block_{};
    std::size_t held_ = 0;     // bytes in block_
    std::uint64_t length_ = 0; // message bytes so far
};

// The digest in lowercase hexadecimal, as sha256sum prints it.
std::string HexText(const Sha256Digest& digest);
// The digest that `text` (64 hexadecimal digits, either case) spells, or
// false when it spells none.
bool ParseHex(std::string_view text, Sha256Digest& digest);

} // namespace corvane::platform
