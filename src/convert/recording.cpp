#include "convert/recording.h"

#include <memory>
#include <optional>
#include <vector>

#include "convert/input/block.h"
#include "conversion.h"
#include "platform/file.h"

namespace corvane::convert {

namespace {

// One recording of a group under way.
struct GroupMember {
    ConvertReport report;
    PendingOutputs own;
    PendingOutputs* sealed = nullptr;
    std::unique_ptr<Conversion> conversion; // none once it has failed
    std::optional<Failure> failure;
};

// Takes one step of a member's conversion; a failure, returned or raised,
// ends it (its outputs go) and leaves the others going. False then.
template <typename Step>
bool TakeStep(GroupMember& member, Step step) {
    // Outputs catch their own faults: a raised one is the recording's.
    if (Status done = CatchFailure(FailureReason::SourceUnreadable, step); !done) {
        member.failure = done.Error();
    }
    if (!member.failure) return true;
    member.conversion.reset();
    member.sealed->Clear();
    return false;
}

} // namespace

std::vector<ConvertReport> ConvertRecordingGroup(std::span<const RecordingToConvert> recordings) {
    std::vector<GroupMember> members(recordings.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        GroupMember& member = members[i];
        member.sealed = recordings[i].pending ? recordings[i].pending : &member.own;
        member.sealed->Clear();
        TakeStep(member, [&] {
            member.conversion = std::make_unique<Conversion>(recordings[i], member.report, *member.sealed);
            return member.conversion->Begin();
        });
    }

    // The blocks go in rounds: every member still converting reads its next
    // block, the channels of the round decode side by side, then each
    // member writes its block. Each recording's samples are those of
    // converting it alone; a shorter one simply drops out of the rounds.
    BlockRound blocks(members.size());
    std::vector<GroupMember*> round;
    round.reserve(members.size());
    for (;;) {
        blocks.Clear();
        round.clear();
        for (GroupMember& member : members) {
            if (!member.conversion || !member.conversion->BlocksLeft()) continue;
            if (!TakeStep(member, [&] { return member.conversion->ReadBlock(); })) continue;
            member.conversion->DecodeBlock(blocks);
            round.push_back(&member);
        }
        if (round.empty()) break;
        blocks.Decode();
        for (GroupMember* member : round) TakeStep(*member, [&] { return member->conversion->WriteBlock(); });
    }

    std::vector<ConvertReport> reports;
    reports.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        GroupMember& member = members[i];
        if (member.conversion) TakeStep(member, [&] { return member.conversion->End(); });
        member.conversion.reset();
        ConvertReport& report = member.report;
        if (member.failure) {
            // Passed over stays passed over; anything else failed.
            if (report.outcome != ConvertOutcome::NotARecording) report.outcome = ConvertOutcome::Failed;
            report.reason = std::move(member.failure->message);
            report.failureReason = member.failure->reason;
        } else if (!recordings[i].pending) {
            member.sealed->Place(report);
        }
        reports.push_back(std::move(report));
    }
    return reports;
}

ConvertReport ConvertRecording(const std::filesystem::path& sourcePath, const std::filesystem::path& fileName,
                               const std::filesystem::path& outputFolder, const ConversionSettings& settings,
                               const LeaveOutputAlone& leaveAlone, PendingOutputs* pending) {
    const RecordingToConvert recording{sourcePath, fileName, outputFolder, settings, leaveAlone, pending};
    return std::move(ConvertRecordingGroup(std::span(&recording, 1)).front());
}

} // namespace corvane::convert
