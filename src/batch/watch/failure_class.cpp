#include "watch/failure_class.h"

namespace corvane::batch::watch {

FailureClass ClassOf(convert::FailureReason reason) {
    using convert::FailureReason;
    switch (reason) {
    case FailureReason::NotARecording:
    case FailureReason::UnsupportedChannels:
    case FailureReason::OutputTooLarge:
    case FailureReason::WouldReplaceRecording:
    case FailureReason::LeftToAnother:
    case FailureReason::SameOutput:
    case FailureReason::Encoder:
    case FailureReason::FormatUnavailable:
        return FailureClass::Damaged;
    case FailureReason::SourceChanged: return FailureClass::Changed;
    case FailureReason::None:
    case FailureReason::SourceUnreadable:
    case FailureReason::OutputFolder:
    case FailureReason::OutputCreate:
    case FailureReason::OutputWrite:
    case FailureReason::OutputPlace:
    case FailureReason::OutOfMemory:
    case FailureReason::FolderUnlisted:
    case FailureReason::ListUnreadable:
    case FailureReason::Internal:
        break;
    }
    return FailureClass::Retry;
}

} // namespace corvane::batch::watch
