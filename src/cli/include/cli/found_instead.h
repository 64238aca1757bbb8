// What a run found where it expected recordings: the warning for a SOURCE
// that holds none (an unmounted share, a wrong folder, SOURCE and TARGET
// swapped so that SOURCE holds only outputs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::cli {

class FoundInstead {
public:
    // A candidate passed over as no recording, with its format tag (0 when
    // no header was read: no regular file).
    void PassedOver(std::uint16_t formatTag);

    // "no recordings found in SOURCE 'x': 4 WAV files already in PCM; were
    // SOURCE and TARGET swapped?", for a run that found nothing else.
    std::string Warning(const std::string& source) const;

private:
    std::size_t pcm_ = 0;
    std::size_t otherEncodings_ = 0;
    std::size_t notRegular_ = 0;
};

} // namespace corvane::cli
