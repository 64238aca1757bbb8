// What each fuzz target does with one input, and the post-conditions it
// checks. The libFuzzer entry points and the corpus replay test share these,
// so every input the fuzzers ever kept (and every crash they found) is
// replayed by the ordinary test suite too.
//
// Each function returns an empty string when every post-condition held, or
// a description of the one that broke. Memory and undefined-behaviour faults
// are left to the sanitizers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace corvane::fuzz {

// Input: one options byte (bit 0 mono; bits 1-2 encoding: 1 A-law, 2 µ-law,
// otherwise PCM; bit 3 an older file already stands at the output path;
// bit 4 split channels, which overrides mono; bit 5 the same conversion
// again with every WAV encoding taken for recordings), then the bytes of a
// recording. A split two-channel output must hold, channel by channel,
// exactly the samples of the recording converted whole. With every
// encoding, a G.729A or G.723.1 recording must give the same audio behind
// a marked header, and another file nothing but its reported outputs.
// The recording is written to `workFolder`/in/rec.wav and converted into
// `workFolder`/out; everything made is removed again before returning.
std::string ConvertOneRecording(std::span<const std::uint8_t> input, const std::filesystem::path& workFolder);

// Input: records of 11 bytes, a flags byte (bit 0: bad frame; bit 1: a run
// of frames ends here; bits 4-5 of the first: one to four decoders decode
// runs side by side) and a packed G.729A frame; a trailing partial record is
// ignored. Runs must decode as frame by frame.
std::string DecodeG729Frames(std::span<const std::uint8_t> input);

// Input: 20-byte G.723.1 slots; a trailing partial slot is ignored. Bit 6
// of both of a slot's last two bytes marks its frame erased, bit 7 of the
// last ends a run of frames, bits 2-3 of the first byte pick one to four
// decoders decoding runs side by side. Runs must decode as frame by frame.
std::string DecodeG7231Slots(std::span<const std::uint8_t> input);

} // namespace corvane::fuzz
