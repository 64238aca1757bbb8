// Frame slots for the G.723.1 decoder's tests: the conformance vectors as
// slots, bit fields written into a slot, and streams of loud and of random
// frames that drive every saturating chain of the decoder.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codecs/g7231/g7231_decoder.h"

namespace corvane::g7231::test {

using Slot = std::array<std::uint8_t, kSlotBytes>;

inline std::vector<Slot> LoadSlots(const std::string& name) {
    std::ifstream in(std::string(CORVANE_TEST_DATA_DIR) + "/vectors/g7231/" + name, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<Slot> slots(bytes.size() / kSlotBytes);
    for (std::size_t f = 0; f < slots.size(); ++f) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(f * kSlotBytes), kSlotBytes, slots[f].begin());
    }
    return slots;
}

// Writes `count` bits of `value` at bit `first`, least significant bit first.
inline void SetBits(Slot& slot, int first, int count, std::uint32_t value) {
    for (int i = 0; i < count; ++i) {
        const int bit = first + i;
        const auto mask = static_cast<std::uint8_t>(1u << (bit & 7));
        if (i < 32 && ((value >> i) & 1u) != 0) {
            slot[static_cast<std::size_t>(bit >> 3)] |= mask;
        } else {
            slot[static_cast<std::size_t>(bit >> 3)] &= static_cast<std::uint8_t>(~mask);
        }
    }
}

// Loud valid active frames: the largest fixed gain, random spectra and lags.
inline std::vector<Slot> LoudSlots(std::mt19937& random, int count) {
    std::vector<Slot> slots;
    for (int f = 0; f < count; ++f) {
        Slot slot;
        for (auto& byte : slot) byte = static_cast<std::uint8_t>(random());
        SetBits(slot, 0, 2, random() % 2);
        SetBits(slot, 26, 7, random() % 124);
        SetBits(slot, 35, 7, random() % 124);
        for (int s = 0; s < 4; ++s) SetBits(slot, 44 + 12 * s, 12, (random() % 85) * 24 + 23);
        slots.push_back(slot);
    }
    return slots;
}

// 300 loud frames, whose filter chains come near saturation, then 2,000
// random frames of all four types with and without valid lag codes, then
// 40 loud frames after which the chains of the LPC synthesis and of the
// formant post-filter's poles do saturate (their plain sums would differ).
inline std::vector<Slot> LoudAndRandomSlots() {
    std::mt19937 random(68);
    std::vector<Slot> slots = LoudSlots(random, 300);
    for (int f = 0; f < 2000; ++f) {
        Slot slot;
        for (auto& byte : slot) byte = static_cast<std::uint8_t>(random());
        const std::uint32_t kind = random() % 8; // 6.3, 6.3, 5.3 x 3, SID, untransmitted x 2
        SetBits(slot, 0, 2, kind < 2 ? 0 : kind < 5 ? 1 : kind < 6 ? 2 : 3);
        if (random() % 2 == 0) SetBits(slot, 26, 7, random() % 124);
        if (random() % 2 == 0) SetBits(slot, 35, 7, random() % 124);
        slots.push_back(slot);
    }
    std::mt19937 saturating(1701);
    const std::vector<Slot> last = LoudSlots(saturating, 40);
    slots.insert(slots.end(), last.begin(), last.end());
    return slots;
}

} // namespace corvane::g7231::test
