#include "platform/file.h"

namespace corvane::platform {

Failure SystemFailure(int code) { return Failure{code, ErrorText(code)}; }

} // namespace corvane::platform
