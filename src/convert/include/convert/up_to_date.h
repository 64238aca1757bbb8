// What a recording is, as far as the run's planning asks before it
// converts: its channel count, whether it may be one at all, and whether
// its outputs are up to date.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "convert/settings.h"
#include "platform/folder_traits.h"

namespace corvane::convert {

// The channel count (1 or 2) of the recording at `sourcePath` whose audio
// can be found (G.729A or G.723.1, or with settings.allEncodings a WAV file
// in another encoding): a recording that gets outputs when it converts
// with `settings`. None when it cannot be read, is no such recording or is
// refused for its header.
std::optional<std::uint16_t> RecordingChannels(const std::filesystem::path& sourcePath,
                                               const ConversionSettings& settings);

// False only when the file at `sourcePath` can be read and is no recording
// of the kinds `settings` converts (or is gone).
bool MayBeRecording(const std::filesystem::path& sourcePath, const ConversionSettings& settings);

// The outputs (OutputNaming::Written, in `outputFolder`) of the recording at
// `sourcePath` when every one of them is what converting it with `settings`
// would write: the source is a recording this run converts, and each output
// is a regular file that is no recording (a recording there is never taken
// for an output; with settings.allEncodings a WAV output carries the output
// mark), carries exactly the recording's modification time (as
// every output of a run that keeps times does) as the output folder's file
// system keeps it (`times`: on FAT, to the 2 seconds below it) and, as WAV,
// has exactly the
// header and size the conversion gives (the encoding, channels and length
// follow from the recording's header). None otherwise: a recording whose
// copy was completed and given back its older time, an output left by
// another recording of the same name, or one made with another encoding is
// converted again.
std::optional<std::vector<std::filesystem::path>> UpToDateOutputs(const std::filesystem::path& sourcePath,
                                                                  const std::filesystem::path& outputFolder,
                                                                  const std::filesystem::path& fileName,
                                                                  const ConversionSettings& settings,
                                                                  const platform::TimeGrain& times = {});

} // namespace corvane::convert
