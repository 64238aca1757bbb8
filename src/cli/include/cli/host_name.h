// The name of the machine the program runs on, as its manifests record it.
#pragma once

#include <string>

namespace corvane::cli {

// The host name in UTF-8 (empty when the system gives none).
std::string HostName();

} // namespace corvane::cli
