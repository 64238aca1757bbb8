// Whether a failure is the recording's own (it fails the same way on every
// run until the file changes) or a conversion that was not done (another
// run may well do it), for the front ends' reports and exit status.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/result.h"

namespace corvane::convert {

enum class FailureClass : std::uint8_t {
    Damaged, // the recording itself: its header, its format, a length no WAV file holds
    NotDone, // the system or the run: I/O, permissions, a full disk, a source that changed, a clash, a stop
};

// The class of a failure of `reason`; a reason not said counts as not done.
FailureClass ClassOf(FailureReason reason);

// "damaged" or "not-done", as the reports name them.
std::string_view FailureClassName(FailureClass failureClass);

} // namespace corvane::convert
