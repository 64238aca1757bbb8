// What keeps the writing side from replacing or removing a recording: the
// reading side's verdict on a file, in the form the writing side asks for
// it (convert/output/replace_check.h).
#pragma once

#include <cstddef>
#include <filesystem>

#include "convert/input/replace_rule.h"
#include "convert/output/replace_check.h"

namespace corvane::convert {

// Refuses what `rule` keeps: a recording of its kinds, or a file that
// cannot be told apart from one (ReasonNotToReplace).
ReplaceCheck GuardRecordings(ReplaceRule rule = {});

// Removes from `folder` the temporary files that runs killed part-way left
// behind (SweepStaleTemporaryFiles), save G.729A and G.723.1 recordings;
// nothing else is touched, nor anything below it. Returns how many were
// removed; `heldNothingElse` as for SweepStaleTemporaryFiles.
std::size_t RemoveStaleTemporaryFiles(const std::filesystem::path& folder, bool* heldNothingElse = nullptr);

} // namespace corvane::convert
