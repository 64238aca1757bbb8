#include "convert/output/pending_outputs.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/file.h"

namespace corvane::convert {

void PendingOutputs::SyncTogether(std::span<PendingOutputs* const> batch) noexcept {
    // The outputs of each file system, the one opened first at the front.
    struct Volume {
        std::uint64_t volume = 0;
        std::vector<TemporaryOutput*> files;
    };
    std::vector<Volume> volumes;
    try {
        for (PendingOutputs* pending : batch) {
            for (Entry& entry : pending->outputs_) {
                TemporaryOutput& file = entry.output.file;
                if (!file.IsOpen() || !file.SetTimeBeforeSync(entry.output.time)) continue;
                const std::uint64_t volume = file.File().Identity().volume;
                auto it = std::find_if(volumes.begin(), volumes.end(), [&](const Volume& v) { return v.volume == volume; });
                if (it == volumes.end()) it = volumes.insert(volumes.end(), Volume{volume, {}});
                it->files.push_back(&file);
                if (file.OpenedAt() < it->files.front()->OpenedAt()) std::swap(it->files.front(), it->files.back());
            }
        }
    } catch (...) {
        // An output that cannot be told about (or no memory) is synced alone.
    }
    for (Volume& volume : volumes) {
        if (volume.files.front()->File().SyncFileSystem()) {
            for (TemporaryOutput* file : volume.files) file->MarkSynced();
        } else {
            for (TemporaryOutput* file : volume.files) file->StartSync();
        }
    }
}

void PendingOutputs::Add(SealedOutput output, std::filesystem::path path) {
    outputs_.push_back(Entry{std::move(output), std::move(path)});
}

std::optional<Failure> PendingOutputs::PlaceAll() {
    if (outputs_.empty()) return std::nullopt; // a dry run's, or a recording decoded for its levels only: nothing to place
    // Every output whole on the device before any takes its name: a fault
    // there leaves every name as it was.
    for (Entry& entry : outputs_) {
        if (Status prepared = entry.output.Prepare(); !prepared) return prepared.Error();
    }
    if (outputs_.size() == 1) {
        if (Status done = outputs_.front().output.Commit(); !done) return done.Error();
        return std::nullopt;
    }
    // A pair: what the first name held is kept until the second is in
    // place, and given back when it cannot be, so that both names hold
    // what they held before (a name that held nothing is removed again,
    // while it still holds the file put there).
    Result<PreviousFile> previous = PreviousFile::Keep(outputs_.front().path);
    if (!previous) return previous.Error();
    const auto placedFirst = platform::IdentityOf(outputs_.front().output.file.TemporaryPath());
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        // A fault raised part-way counts as a failed rename.
        Status done =
            CatchFailure(FailureReason::OutputPlace, [&] { return outputs_[i].output.Commit(); });
        if (done) continue;
        if (i != 0) {
            if (!previous->Empty()) {
                if (Status restored = previous->Restore(); !restored) {
                    return Failure{done.Error().code, done.Error().message + "; " + restored.Error().message,
                                   done.Error().reason};
                }
            } else if (placedFirst && platform::IdentityOf(outputs_.front().path) == placedFirst) {
                (void)platform::RemoveFile(outputs_.front().path);
            }
        }
        return done.Error();
    }
    return std::nullopt;
}

void PendingOutputs::Place(ConvertReport& report) {
    const Status placed = CatchFailure(FailureReason::OutputPlace, [&]() -> Status {
        if (std::optional<Failure> failure = PlaceAll()) return std::move(*failure);
        return {};
    });
    outputs_.clear();
    if (placed) return;
    report.outcome = ConvertOutcome::Failed;
    report.reason = placed.Error().message;
    report.failureReason = placed.Error().reason;
    report.outputs.clear();
}

} // namespace corvane::convert
