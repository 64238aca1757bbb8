#include "platform/file_size_limit.h"

namespace corvane::platform {

void FailWritesPastFileSizeLimit() {}

} // namespace corvane::platform
