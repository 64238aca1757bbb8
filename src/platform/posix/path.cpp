/*
 * Hands out a path's native bytes as they are, so converting and folding need no decoding and
 * cannot fail on invalid UTF-8.
 */
#include "platform/path.h"

namespace corvane::platform {

std::string PathToUtf8(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path Utf8ToPath(std::string_view text) { return std::filesystem::path(std::string(text)); }

bool FileNameLess(const std::filesystem::path& a, const std::filesystem::path& b) { return a.compare(b) < 0; }

std::string FoldedFileName(const std::filesystem::path& path) { return path.native(); }

} // namespace corvane::platform
