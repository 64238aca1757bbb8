#include "platform/path.h"

namespace corvane::platform {

std::string PathToUtf8(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path Utf8ToPath(std::string_view text) { return std::filesystem::path(std::string(text)); }

} // namespace corvane::platform
