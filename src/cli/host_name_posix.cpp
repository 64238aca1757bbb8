#include "cli/host_name.h"

#include <unistd.h>

#include <array>

namespace corvane::cli {

std::string HostName() {
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0) return {};
    return name.data();
}

} // namespace corvane::cli
