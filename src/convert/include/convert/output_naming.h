// Which files a recording may write, and under which names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/settings.h"

namespace corvane::convert {

// The output naming of a run, built once from its settings (the output
// format and whether two-channel recordings are split). The engine keys its
// collision rule on these paths, the converter writes to them and the report
// shows them: every output naming rule is here.
//
// A recording written whole keeps its own name as WAV and takes the
// extension .flac, .opus or .mp3 in place of its own for the other formats
// (call.WAV -> call.flac). With split channels, the first and second channel
// of a two-channel recording go to "<stem>-1<ext>" and "<stem>-2<ext>" with
// that extension ("call.WAV": "call-1.WAV", "call-2.WAV"; as FLAC
// "call-1.flac", "call-2.flac"); a one-channel recording keeps its one
// output. With channel names (--channel-names agent,customer) the names take
// the place of the numbers: "call-agent.WAV", "call-customer.WAV". Every
// path is `outputFolder` / that name.
class OutputNaming {
public:
    explicit OutputNaming(const ConversionSettings& settings);

    // Why `names` cannot name the two channels of split outputs, or nothing
    // when they can: there must be two, each a non-empty piece of a file
    // name on every system the outputs may be read on (no '/' or '\\', none
    // of Windows' reserved characters <>:"|?* nor control characters, no
    // trailing dot or space, not "." or ".."), and they must differ, also
    // without regard to case (a case-insensitive file system would give
    // both channels one file).
    static std::optional<std::string> ChannelNamesProblem(std::span<const std::string> names);

    // The name of split channel `channel` (1 or 2): its given name, or its
    // number.
    std::string ChannelName(unsigned channel) const;

    // The output of the recording named `fileName` as a whole: what a run
    // counts it by, and what the report names when no output is in place.
    std::filesystem::path Primary(const std::filesystem::path& outputFolder,
                                  const std::filesystem::path& fileName) const;

    // The outputs a recording of `channels` channels writes, in channel
    // order: two when it is split, one otherwise.
    std::vector<std::filesystem::path> Written(const std::filesystem::path& outputFolder,
                                               const std::filesystem::path& fileName, std::uint16_t channels) const;

    // Every output a recording may write whatever its channel count, the
    // primary one first: whether a recording is split shows only in its
    // header, so with split channels both channel names count too.
    std::vector<std::filesystem::path> Possible(const std::filesystem::path& outputFolder,
                                                const std::filesystem::path& fileName) const;

    // True when a recording may write another output than its primary one
    // (which ones only its header tells).
    bool MayWriteSeveral() const { return split_; }

    // Whether a recording of `channels` channels writes one output per
    // channel.
    bool Splits(std::uint16_t channels) const { return split_ && channels == 2; }

    // The files one conversion holds open at most: its recording and its
    // outputs while it converts; its outputs and the file at an output path,
    // read to see that it is no recording, while they are put in place.
    std::size_t FilesPerConversion() const { return 1 + (split_ ? 2 : 1); }

private:
    // Channel 0 names the output written whole, 1 and 2 a split channel's.
    std::filesystem::path Name(const std::filesystem::path& fileName, unsigned channel) const;

    std::filesystem::path extension_; // empty: the recording's own (WAV)
    bool split_ = false;
    std::array<std::string, 2> channelNames_{}; // empty: the channel numbers
};

} // namespace corvane::convert
