#include "convert/result.h"

namespace corvane::convert {

Failure FailureOf(const platform::FileError& error, FailureReason reason) {
    return Failure{error.Code(), error.what(), reason};
}

Failure FailureOf(const platform::FileError& error, FailureReason reason, std::string_view what) {
    return Failure{error.Code(), std::string(what) + ": " + platform::ErrorText(error.Code()), reason};
}

} // namespace corvane::convert
