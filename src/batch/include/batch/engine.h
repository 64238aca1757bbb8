// The conversion engine: converts the candidates of a walk or a list on
// several threads, with the outputs of converting them one by one (the
// contract is on ConvertStream).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "batch/pass_over.h"
#include "batch/run_types.h"
#include "batch/shard.h"
#include "convert/settings.h"

namespace corvane::batch {

// Converts what `feed` gives with up to `jobs` threads (at least 1). What a
// run guarantees:
// - The files on disk are exactly those of converting the candidates one by
//   one in run order, where of candidates that share an output path the
//   last one wins, and nothing is written twice.
// - Candidates that may write a common output path form a chain, tried from
//   the last one back: the first one that converts is kept; the ones before
//   it whose every output it (or another later member) keeps are not
//   converted and fail with "same output as <kept>: only the last is kept
//   (use --mirror to keep both)" ("rename one of them" in place of "use
//   --mirror" in a mirrored run), with replacedBy naming the kept one; when
//   they are the same file reached under two paths they share its result.
// - With split channels the names a candidate may write are its own
//   and both channel names ("call.wav", "call-1.wav", "call-2.wav"): whether
//   a recording is split shows only in its header, so any shared name joins
//   two candidates in one chain. Within a chain each member's header is
//   read to know its outputs; a member that a later one keeps only in part
//   converts the rest and leaves the kept outputs as they stand (its reason
//   names the later one), as converting one by one would leave them.
// - With settings.update, a chain member whose outputs no later member may
//   have written (without split channels: the chain's last) and whose
//   outputs are up to date (convert::UpToDateOutputs) is not converted: its
//   outcome is UpToDate, and it stands in the chain as a converted one
//   would. The candidates before a later one that failed are always
//   converted: the output may be any member's.
// - Otherwise the conversions start in run order (with one job, strictly
//   so, but for a candidate that is tried because a later one with its
//   output failed). Candidates that share no output name with another are
//   converted up to four at a time by one job, side by side
//   (convert::ConvertRecordingGroup, each with the result it gets alone):
//   their started calls come in run order as each group begins, their
//   results in run order once it has ended.
// - A stop lets the conversions under way finish and starts no new ones.
// - Every output folder the run visits is swept of the temporary files that
//   killed runs left there, also where nothing is written; no folder is made
//   where nothing is written.
// - A conversion's outputs are synced and put in place by a few threads of
//   the run while the job goes on to the next candidate; the run returns
//   once every output written is in place (or has failed), also after a
//   stop. Each result is given to callbacks.finished and not kept.
// - Memory holds only the candidates whose chain is still open and, for
//   OutputScope::Run, the output paths' hashes of the counting read (8 bytes
//   and a bit per candidate). The feed runs on the calling thread; with
//   more than one job, chains wait for the jobs in a short queue, and the
//   feed waits when it is full.
// - The run keeps within the files the process can open at its start
//   (platform::FreeFileSlots, less a few left to the feed and the front
//   end): each conversion takes the files it may hold before it opens any
//   and gives them back once they are closed, so with a low limit fewer are
//   under way at once (and fewer jobs run), and none fails for want of a
//   file.
// - When the source changes between the two reads of OutputScope::Run, the
//   run takes only what the counting read found (each output path as often
//   as it was counted; a file that appears in between is left out, as one
//   that appears after a walk would be), and a chain whose last member has
//   gone is converted when the converting read ends.
// - With settings.dryRun the run reads what it would read (the walk, every
//   header, the outputs standing at the output paths) and writes, removes
//   and makes nothing: no output, no folder, and no killed run's temporary
//   file is removed. Its results are those the run would give, Converted
//   standing for "would convert", with the outputs it would write and, in
//   `replaces`, those of them that exist now.
// - A feed's candidates passed over (FeedSink::passedOver, see PassOver)
//   take their place in run order but no part in it: each is given to
//   callbacks.finished with its outcome (Excluded, NotSettled) and reason,
//   never started, never counted in `found`.
StreamTotals ConvertStream(const CandidateFeed& feed, OutputScope scope, const convert::ConversionSettings& settings,
                           unsigned jobs, const std::atomic<bool>& stopRequested,
                           const StreamCallbacks& callbacks = {});

// Converts every candidate below `source` (the walk of VisitCandidates) into
// `target` with ConvertStream, with its guarantees; a folder that cannot be listed goes to
// `unlisted`. A mirrored run converts each folder's files as they are
// walked; a flat one walks the folder twice (its outputs share one folder).
// With `passOver`, the candidates it passes over are not read, and a folder
// it excludes is no failure when it cannot be listed. With `shard`, only
// that shard's candidates are the run's: the others are walked past, never
// read, never reported (not even as passed over).
StreamTotals ConvertFolder(const std::filesystem::path& source, const std::filesystem::path& target,
                           const convert::ConversionSettings& settings, unsigned jobs,
                           const std::atomic<bool>& stopRequested, const StreamCallbacks& callbacks = {},
                           const std::function<void(const std::filesystem::path&, const std::string&)>& unlisted = {},
                           const PassOver* passOver = nullptr, const ShardFilter* shard = nullptr);

} // namespace corvane::batch
