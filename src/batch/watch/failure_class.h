// What a watch does with a recording that failed: try it again later, or
// leave it until it changes.
#pragma once

#include "convert/result.h"

namespace corvane::batch::watch {

enum class FailureClass {
    Retry,   // the system's fault (I/O, permission, a full disk): a later try may not meet it
    Damaged, // the recording's own fault, or one of the run's settings: the same again until it changes
    Changed, // the recording changed while it was read: it settles again
};

// Kept apart from the failure classes of a nightly run's report on purpose
// of merging: both answer "is this the recording's own fault?" over the
// same FailureReason and may become one table.
FailureClass ClassOf(convert::FailureReason reason);

} // namespace corvane::batch::watch
