// How the conversion layer and the layers above it report a failure: the
// platform's Result (platform/result.h), whose failure here also says what
// kind of fault it is, for a front end that words its own reason.
#pragma once

#include <cerrno>
#include <new>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/result.h"

namespace corvane::convert {

// What kind of fault a Failure is, for a front end that words its own
// reason (the message stays the system's English text).
enum class FailureReason {
    None,                   // not said (the default)
    SourceUnreadable,       // the recording cannot be opened or read, or it cannot be told whether a path is one
    NotARecording,          // no RIFF/WAVE recording: a fault of its header
    UnsupportedChannels,    // a channel count other than one or two
    OutputTooLarge,         // past the 4 GiB size limit of a WAV file
    WouldReplaceRecording,  // an output would replace a recording
    LeftToAnother,          // every output is left to another recording
    SameOutput,             // a later recording of the run writes the same output
    SourceChanged,          // the recording was removed, replaced or shrank during conversion
    OutputFolder,           // the output folder cannot be created
    OutputCreate,           // the output file cannot be created
    OutputWrite,            // the output cannot be written (a full disk, ...)
    OutputPlace,            // the output cannot be put in place, or the earlier one kept or given back
    Encoder,                // the encoder failed or wrote an empty or invalid stream
    FormatUnavailable,      // this build cannot write the output format
    OutOfMemory,
    FolderUnlisted,         // a folder cannot be listed
    ListUnreadable,         // the list of files to convert cannot be read
    Internal,               // a fault of the program itself
};

// A failure: the system's error number (0 when the fault lies in the data),
// the message, and the kind of fault. A platform failure becomes one as it
// is, its kind not said.
struct Failure : platform::Failure {
    FailureReason reason = FailureReason::None;
};

template <typename T>
using Result = platform::Result<T, Failure>;
using Status = Result<void>;

// The Failure of `reason` a raised FileError stands for: its code and its
// own text, or, with `what`, "<what>: <the system's text for the code>".
Failure FailureOf(const platform::FileError& error, FailureReason reason);
Failure FailureOf(const platform::FileError& error, FailureReason reason, std::string_view what);

// The outcome of `step` (which returns a Status), with a FileError it raises
// as the failure of `reason` and a failed allocation as OutOfMemory.
template <typename Step>
Status CatchFailure(FailureReason reason, Step&& step) {
    try {
        return step();
    } catch (const platform::FileError& e) {
        return FailureOf(e, reason);
    } catch (const std::bad_alloc&) {
        return Failure{ENOMEM, "out of memory", FailureReason::OutOfMemory};
    }
}

} // namespace corvane::convert
