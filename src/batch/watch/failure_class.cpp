#include "watch/failure_class.h"

#include "convert/failure_class.h"

namespace corvane::batch::watch {

FailureClass ClassOf(convert::FailureReason reason) {
    using convert::FailureReason;
    if (convert::ClassOf(reason) == convert::FailureClass::Damaged) return FailureClass::Damaged;
    switch (reason) {
    case FailureReason::WouldReplaceRecording:
    case FailureReason::LeftToAnother:
    case FailureReason::SameOutput:
    case FailureReason::Encoder:
    case FailureReason::FormatUnavailable: return FailureClass::Damaged;
    case FailureReason::SourceChanged: return FailureClass::Changed;
    default: return FailureClass::Retry;
    }
}

} // namespace corvane::batch::watch
