// How the conversion layer and the layers above it report a failure: a
// Result holds either its value or the Failure that kept it from being made.
// Inside the conversion layer the platform's raised FileError is caught and
// turned into a Failure; nothing above it sees an exception for a fault of
// a file.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace corvane::convert {

struct Failure {
    int code = 0;        // the system's error number, 0 when the fault lies in the data
    std::string message; // what went wrong, with the system's own words for `code`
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

} // namespace corvane::convert
