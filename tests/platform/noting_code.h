// The platform's opens report why they failed in their Result; the tests
// keep that code in a variable to compare it and to print its text.
#pragma once

#include <optional>
#include <utility>

#include "platform/result.h"

namespace corvane::platform {

// `result`, with its failure's code (0 on success) noted in `code`.
template <typename R>
R NotingCode(int& code, R result) {
    code = result ? 0 : result.Error().code;
    return result;
}

// The value of `result`, held where the test closes it early (reset).
template <typename T>
std::optional<T> Held(Result<T> result) {
    if (!result) return std::nullopt;
    return std::move(*result);
}

} // namespace corvane::platform
