// Outputs written whole and sealed, waiting to be put in place together.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "convert/report.h"
#include "convert/result.h"
#include "convert/output/temporary_output.h"

namespace corvane::convert {

// The outputs of a conversion written whole under their temporary names
// and not yet in place (ConvertRecording with `pending`). Whatever is not
// placed is removed when this is cleared or goes: nothing is left behind.
// May be moved to and placed on another thread than the one that wrote it.
class PendingOutputs {
public:
    bool Empty() const { return outputs_.empty(); }
    // The output to put in place at `path`, in channel order.
    void Add(SealedOutput output, std::filesystem::path path);
    // Puts every output in place, in channel order, unless a recording has
    // come to stand at its name: all of them or none. Each is given its
    // kept time and every one is synced to the device before the first
    // rename; of a pair, the file the first name held is kept until the
    // second is in place and given back when it cannot be, so that after a
    // failure both names hold what they held before. Completes `report`, the
    // Converted report of the conversion that wrote them: on a failure it
    // becomes Failed, with the reason and no outputs. Empty afterwards.
    void Place(ConvertReport& report);
    // Starts writing every output to the device without waiting (see
    // TemporaryOutput::StartSync): called for several conversions' outputs
    // before the first of them is placed, it lets their syncs share the
    // device's work.
    void StartSync() noexcept {
        for (auto& entry : outputs_) entry.output.StartSync();
    }
    // Makes the outputs of `batch` whole on the device together, before
    // they are placed: each is given its kept time, then each file system
    // they are on is synced once (through the file of it opened first, so
    // that a write of any of them that went wrong is reported), and Place
    // syncs them no more. Where a file system cannot be synced so, or that
    // sync fails, its outputs' writes are started (StartSync) and Place
    // syncs each alone, as it would have.
    static void SyncTogether(std::span<PendingOutputs* const> batch) noexcept;
    // Removes every output not placed.
    void Clear() { outputs_.clear(); }

private:
    struct Entry {
        SealedOutput output;
        std::filesystem::path path;
    };
    std::optional<Failure> PlaceAll();
    std::vector<Entry> outputs_;
};

} // namespace corvane::convert
