// Globs over paths, as rsync and git users write them: matched against a
// path whose folders are separated by '/', byte by byte.
#pragma once

#include <string_view>

namespace corvane::batch {

// Whether `path` matches `glob`:
// - '*' matches any run of bytes within one folder name, '?' one byte other
//   than '/', "[abc]", "[a-z]" one byte of the set ("[!...]" or "[^...]" one
//   byte outside it; a ']' first in the set is one of its bytes); none of
//   them matches '/'. A backslash takes the next byte as it is.
// - "**" as a whole part of the glob matches any number of folders, none
//   included: "**/x" matches "x" and "a/b/x", "a/**" everything below "a",
//   "a/**/b" matches "a/b" and "a/x/y/b". Elsewhere "**" is a '*'.
// - With `foldCase`, ASCII letters match either case (for file systems
//   that ignore it).
bool GlobMatches(std::string_view glob, std::string_view path, bool foldCase = false);

} // namespace corvane::batch
