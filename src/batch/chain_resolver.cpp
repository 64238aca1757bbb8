#include "chain_resolver.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/output_naming.h"
#include "convert/recording.h"
#include "output_identity.h"
#include "platform/file.h"
#include "platform/path.h"

namespace corvane::batch {

namespace {

// One file under two paths (a linked folder, a list that names it twice).
bool SameFile(const Candidate& a, const Candidate& b) {
    const auto identity = platform::IdentityOf(a.sourcePath);
    return identity && identity == platform::IdentityOf(b.sourcePath);
}

// The output paths a chain member writes when it converts, read before it
// is tried: its header is read, as split outputs depend on the recording's
// channels, and a file that is no recording (or a damaged one, refused
// before it has outputs) writes nothing: it never loses an output to
// another, and is tried for its own result.
std::vector<std::filesystem::path> ExpectedOutputs(const Candidate& candidate,
                                                   const convert::ConversionSettings& settings,
                                                   const convert::OutputNaming& naming) {
    if (candidate.accessError != 0 || !candidate.regularFile) return {};
    const auto channels = convert::RecordingChannels(candidate.sourcePath, settings);
    if (!channels) return {};
    return OutputKeys(naming.Written(candidate.outputFolder, candidate.fileName, *channels));
}

// Whether a chain member with no expected outputs may still have written
// one in an earlier run: only a file that cannot be told to be no recording
// now (one that cannot be read) may have.
bool MayHaveWritten(const Candidate& candidate, const convert::ConversionSettings& settings) {
    if (candidate.accessError != 0) return true;
    return candidate.regularFile && convert::MayBeRecording(candidate.sourcePath, settings);
}

// The reason a converted member gives for the outputs that later members
// keep in its place.
void NameKeptOutputs(JobResult& result, const std::vector<std::filesystem::path>& expected,
                     const OutputMap<std::size_t>& keptBy, const Chain& chain) {
    for (const auto& output : expected) {
        const auto it = keptBy.find(output);
        if (it == keptBy.end()) continue;
        if (!result.report.reason.empty()) result.report.reason += "; ";
        result.report.reason += platform::PathToUtf8(output) + " is kept from " +
                                platform::PathToUtf8(chain[it->second].candidate.sourcePath) +
                                ", which has the same output name";
    }
}

// The reason given to a member whose outputs a later one keeps, in a flat
// or a mirrored run.
std::string SameOutputReason(const Candidate& kept, bool mirrored) {
    // Outputs of one folder's recordings meet in a mirrored run too (a.wav
    // and a.WAV as FLAC, call.wav split beside call-1.wav): only a new name
    // keeps both there.
    return "same output as " + platform::PathToUtf8(kept.sourcePath) + ": only the last is kept (" +
           (mirrored ? "rename one of them" : "use --mirror") + " to keep both)";
}

} // namespace

void ResolveChain(ConversionRun& run, const Chain& chain) {
    const convert::ConversionSettings& settings = run.Settings();
    const convert::OutputNaming& naming = run.Naming();
    const FileBudget::Share files = run.Files().Take(naming.FilesPerConversion());
    std::vector<JobResult> results(chain.size());
    // The output paths put in place by the chain's later members
    // (converted or up to date), each with the member that keeps it.
    OutputMap<std::size_t> keptBy(OutputPathOrder{&run.Traits()});
    // The paths the later members may have written in an earlier run.
    OutputSet laterPossible(OutputPathOrder{&run.Traits()});
    for (std::size_t position = chain.size(); position-- > 0;) {
        const Member& member = chain[position];
        JobResult& result = results[position];
        const auto expected = ExpectedOutputs(member.candidate, settings, naming);
        const auto possible =
            expected.empty() && !MayHaveWritten(member.candidate, settings)
                ? std::vector<std::filesystem::path>{}
                : OutputKeys(naming.Possible(member.candidate.outputFolder, member.candidate.fileName));
        std::optional<std::size_t> kept;
        bool allKept = !expected.empty();
        for (const auto& output : expected) {
            const auto it = keptBy.find(output);
            if (it == keptBy.end()) {
                allKept = false;
            } else if (!kept) {
                kept = it->second;
            }
        }
        const bool shared = std::any_of(possible.begin(), possible.end(),
                                        [&](const auto& output) { return laterPossible.contains(output); });
        laterPossible.insert(possible.begin(), possible.end());
        if (allKept) {
            // Later candidates' outputs stand in all of this one's places:
            // a loss, unless both are one recording reached two ways.
            const Member& keeper = chain[*kept];
            result.started = true;
            if (SameFile(member.candidate, keeper.candidate)) {
                result.report = results[*kept].report;
                result.report.reason = "the same recording as " + platform::PathToUtf8(keeper.candidate.sourcePath);
            } else {
                result.replacedBy = keeper.index + 1;
                result.report.outcome = convert::ConvertOutcome::Failed;
                result.report.reason = SameOutputReason(keeper.candidate, settings.mirrorSubfolders);
                result.report.failureReason = convert::FailureReason::SameOutput;
            }
            run.Hand(member, result);
            continue;
        }
        // An update asks only a member whose outputs no later one may have
        // written (without split channels: the chain's last, the one a full
        // run keeps). When they are up to date it stands for the chain as a
        // converted one would. Once a later one has failed, the output may
        // have come from any member, so the ones before it are converted,
        // never skipped.
        const ConversionRun::Begun begun = run.Begin(member, result, !shared);
        if (begun == ConversionRun::Begun::Stopped) {
            run.NotStarted(position + 1);
            return;
        }
        if (begun == ConversionRun::Begun::Convert) {
            // An output a later member keeps is left to it, as converting
            // one by one in list order would leave it.
            const auto leaveAlone = [&](const std::filesystem::path& output) {
                return keptBy.contains(OutputKey(output));
            };
            result.report = keptBy.empty() ? ConvertCandidate(member.candidate, settings)
                                           : ConvertCandidate(member.candidate, settings, leaveAlone);
            // Said on success: which output is another's.
            if (result.report.outcome == convert::ConvertOutcome::Converted && kept) {
                NameKeptOutputs(result, expected, keptBy, chain);
            }
        }
        if (result.report.outcome == convert::ConvertOutcome::Converted ||
            result.report.outcome == convert::ConvertOutcome::UpToDate) {
            for (const auto& output : result.report.outputs) keptBy.try_emplace(OutputKey(output), position);
        }
        run.Hand(member, result);
    }
}

} // namespace corvane::batch
