// The conversion layer and the layers above it report failures with the
// platform's Result (platform/result.h); these names stand for it here.
#pragma once

#include "platform/result.h"

namespace corvane::convert {

using platform::Failure;
using platform::FailureReason;
using platform::Result;
using platform::Status;

} // namespace corvane::convert
