// How every layer from the platform up reports a failure: a Result holds
// either its value or the Failure that kept it from being made. The
// platform's opens return one; its reads, seeks and writes raise FileError
// (platform/file.h), which the conversion layer turns into a Failure with
// FailureOf. Nothing above the conversion layer sees an exception for a
// fault of a file.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace corvane::platform {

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

struct Failure {
    int code = 0;        // the system's error number, 0 when the fault lies in the data
    std::string message; // what went wrong, with the system's own words for `code`
    FailureReason reason = FailureReason::None;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool Ok() const { return state_.index() == 0; }
    explicit operator bool() const { return Ok(); }

    T& operator*() { return std::get<0>(state_); }
    const T& operator*() const { return std::get<0>(state_); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }
    // Only when !Ok().
    const Failure& Error() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

// Success, or the failure.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)) {}

    bool Ok() const { return !failure_.has_value(); }
    explicit operator bool() const { return Ok(); }
    // Only when !Ok().
    const Failure& Error() const { return *failure_; }

private:
    std::optional<Failure> failure_;
};

using Status = Result<void>;

} // namespace corvane::platform
