// How many files the process may hold open at once.
#pragma once

#include <cstddef>
#include <optional>

namespace corvane::platform {

// Raises the process's limit on open files (the soft limit) to the most the
// system lets it have (the hard limit), as servers do at start: a run with
// many jobs holds many files open at once. Called once, first thing. Nothing
// happens on Windows: files there are handles, which have no such limit
// (the C runtime's own limit of 512 streams concerns only stdio streams, of
// which the program holds one or two).
void RaiseOpenFileLimit();

// How many more files the process can open now: its limit less the files
// it has open. None where there is no such limit (Windows).
std::optional<std::size_t> FreeFileSlots();

} // namespace corvane::platform
