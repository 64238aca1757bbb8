#include "convert/failure_class.h"

#include <array>

namespace corvane::convert {

namespace {

struct ReasonClass {
    FailureReason reason;
    FailureClass failureClass;
};

// Every reason, once. Damaged means that converting the same file again
// with the same options cannot end otherwise; everything that a repaired
// disk, a freed folder, a finished copy or another run's options may change
// is not done.
constexpr std::array kClasses{
    ReasonClass{FailureReason::None, FailureClass::NotDone},
    ReasonClass{FailureReason::SourceUnreadable, FailureClass::NotDone},
    ReasonClass{FailureReason::NotARecording, FailureClass::Damaged},
    ReasonClass{FailureReason::UnsupportedChannels, FailureClass::Damaged},
    ReasonClass{FailureReason::OutputTooLarge, FailureClass::Damaged},
    ReasonClass{FailureReason::WouldReplaceRecording, FailureClass::NotDone},
    ReasonClass{FailureReason::LeftToAnother, FailureClass::NotDone},
    ReasonClass{FailureReason::SameOutput, FailureClass::NotDone},
    ReasonClass{FailureReason::SourceChanged, FailureClass::NotDone},
    ReasonClass{FailureReason::OutputFolder, FailureClass::NotDone},
    ReasonClass{FailureReason::OutputCreate, FailureClass::NotDone},
    ReasonClass{FailureReason::OutputWrite, FailureClass::NotDone},
    ReasonClass{FailureReason::OutputPlace, FailureClass::NotDone},
    ReasonClass{FailureReason::Encoder, FailureClass::NotDone},
    ReasonClass{FailureReason::FormatUnavailable, FailureClass::NotDone},
    ReasonClass{FailureReason::OutOfMemory, FailureClass::NotDone},
    ReasonClass{FailureReason::FolderUnlisted, FailureClass::NotDone},
    ReasonClass{FailureReason::ListUnreadable, FailureClass::NotDone},
    ReasonClass{FailureReason::Internal, FailureClass::NotDone},
};

static_assert(kClasses.size() == static_cast<std::size_t>(FailureReason::Internal) + 1,
              "every failure reason has its class");
static_assert([] {
    for (std::size_t i = 0; i < kClasses.size(); ++i) {
        if (static_cast<std::size_t>(kClasses[i].reason) != i) return false;
    }
    return true;
}(), "the classes are listed in the order of the reasons");

} // namespace

FailureClass ClassOf(FailureReason reason) {
    const auto index = static_cast<std::size_t>(reason);
    return index < kClasses.size() ? kClasses[index].failureClass : FailureClass::NotDone;
}

std::string_view FailureClassName(FailureClass failureClass) {
    return failureClass == FailureClass::Damaged ? "damaged" : "not-done";
}

} // namespace corvane::convert
