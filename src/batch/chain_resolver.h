// Chain resolution: of a chain (chainer.h: the candidates that may write a
// common output path, in run order), which member keeps each output, and
// what the others report.
#pragma once

#include "chainer.h"
#include "conversion_run.h"

namespace corvane::batch {

// Tries a chain of more than one member from its last member back: the
// first that converts is kept, the ones before it whose every output a later
// one keeps fail for it (or share its result, when they are one file), and
// a member that a later one keeps only in part converts the rest. A stop
// leaves the members not yet tried unstarted. Takes the run's files for one
// conversion at a time.
void ResolveChain(ConversionRun& run, const Chain& chain);

} // namespace corvane::batch
