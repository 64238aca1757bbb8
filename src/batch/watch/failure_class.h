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

// A damaged recording (convert::ClassOf) is left until it changes, and so
// is one that the run's settings or another file keep from converting
// (it would replace a recording, its output is another's, its format
// cannot be written): no later try mends those either.
FailureClass ClassOf(convert::FailureReason reason);

} // namespace corvane::batch::watch
