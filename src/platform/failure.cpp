/*
 * Turns a caught FileError into a Failure value that keeps its code.
 */
#include "platform/file.h"

namespace corvane::platform {

Failure FailureOf(const FileError& error, FailureReason reason) { return Failure{error.Code(), error.what(), reason}; }

Failure FailureOf(const FileError& error, FailureReason reason, std::string_view what) {
    // The error's own what() text is not used here.
    return Failure{error.Code(), std::string(what) + ": " + ErrorText(error.Code()), reason};
}

} // namespace corvane::platform
