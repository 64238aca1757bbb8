// How every layer from the platform up reports a failure: a Result holds
// either its value or the Failure that kept it from being made. The
// platform's opens return one; its reads, seeks and writes raise FileError
// (platform/file.h), which the conversion layer turns into a failure of its
// own, with the kind of fault (convert/result.h). Nothing above the
// conversion layer sees an exception for a fault of a file.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace corvane::platform {

// A system call's failure: the system's error number and its words.
struct Failure {
    int code = 0;        // the system's error number, 0 when the fault lies in the data
    std::string message; // what went wrong, with the system's own words for `code`
};

// A failure of a layer below E's, which E extends: a Result of E takes it
// as it is, with nothing more said. The other way round would lose what E
// says more, and is refused.
template <typename F, typename E>
concept FailureBelow = std::derived_from<E, F> && !std::same_as<F, E>;

// A Result holds its value or a failure: the platform's own, or that of a
// layer above (E).
template <typename T, typename E = Failure>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E failure) : state_(std::in_place_index<1>, std::move(failure)) {}
    template <FailureBelow<E> F>
    Result(F failure) : state_(std::in_place_index<1>, E{std::move(failure)}) {}
    template <FailureBelow<E> F>
    Result(Result<T, F> other)
        : state_(other ? State(std::in_place_index<0>, std::move(*other))
                       : State(std::in_place_index<1>, E{other.Error()})) {}
    template <typename F>
        requires FailureBelow<E, F>
    Result(F failure) = delete;

    bool Ok() const { return state_.index() == 0; }
    explicit operator bool() const { return Ok(); }

    T& operator*() { return std::get<0>(state_); }
    const T& operator*() const { return std::get<0>(state_); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }
    // Only when !Ok().
    const E& Error() const { return std::get<1>(state_); }

private:
    using State = std::variant<T, E>;
    State state_;
};

// Success, or the failure.
template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E failure) : failure_(std::move(failure)) {}
    template <FailureBelow<E> F>
    Result(F failure) : failure_(E{std::move(failure)}) {}
    template <FailureBelow<E> F>
    Result(const Result<void, F>& other) {
        if (!other) failure_ = E{other.Error()};
    }
    template <typename F>
        requires FailureBelow<E, F>
    Result(F failure) = delete;

    bool Ok() const { return !failure_.has_value(); }
    explicit operator bool() const { return Ok(); }
    // Only when !Ok().
    const E& Error() const { return *failure_; }

private:
    std::optional<E> failure_;
};

using Status = Result<void>;

} // namespace corvane::platform
