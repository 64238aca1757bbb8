#include "platform/folder_traits.h"

#include <array>
#include <cstdio>
#include <random>
#include <string>

#include "platform/memory_file_system.h"

namespace corvane::platform {

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
// The coarsest grain looked for: the two seconds of FAT.
constexpr std::int64_t kCoarsest = 2 * kSecond;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// `value` rounded to a multiple of `step` as `rounding` says.
std::int64_t RoundTo(std::int64_t value, std::int64_t step, TimeGrain::Rounding rounding) {
    const std::int64_t down = FloorDiv(value, step) * step;
    if (down == value) return value;
    switch (rounding) {
    case TimeGrain::Rounding::Down:
        return down;
    case TimeGrain::Rounding::Up:
        return down + step;
    case TimeGrain::Rounding::Nearest:
        return value - down < step - (value - down) ? down : down + step;
    }
    return down;
}

FileTime Plus(FileTime base, std::int64_t nanoseconds) {
    const std::int64_t total = base.nanoseconds + nanoseconds;
    return {base.seconds + FloorDiv(total, kSecond), total - FloorDiv(total, kSecond) * kSecond};
}

// `later` - `earlier` in nanoseconds, for times a few seconds apart.
std::int64_t Between(FileTime earlier, FileTime later) {
    return (later.seconds - earlier.seconds) * kSecond + (later.nanoseconds - earlier.nanoseconds);
}

// The grain of a file system from the times it kept of three given ones:
// `base` (a whole even second) plus 1 ns, plus 2 s less 1 ns, and plus
// 1.123456789 s. Just past a point of every grain looked for, and just
// short of the next, the first two show a rounding up or down and its step;
// where both round to the nearest point, the third shows the step.
std::optional<TimeGrain> GrainFrom(FileTime base, FileTime justAfter, FileTime justBefore, FileTime between) {
    const FileTime after = Plus(base, 1);
    const FileTime before = Plus(base, kCoarsest - 1);
    const FileTime middle = Plus(base, 1'123'456'789);
    TimeGrain grain;
    if (justAfter == after && justBefore == before) {
        if (between != middle) return std::nullopt;
        return grain; // every nanosecond kept
    }
    if (justAfter != base) {
        grain.rounding = TimeGrain::Rounding::Up;
        grain.step = Between(base, justAfter);
    } else if (justBefore != Plus(base, kCoarsest)) {
        grain.rounding = TimeGrain::Rounding::Down;
        grain.step = Between(justBefore, Plus(base, kCoarsest));
    } else {
        grain.rounding = TimeGrain::Rounding::Nearest;
        // The coarsest step of those file systems keep whose grid the time
        // kept lies on.
        constexpr std::array<std::int64_t, 6> kSteps{kCoarsest, kSecond, 10'000'000, 1'000, 100, 1};
        const std::int64_t offset = Between(base, between);
        for (const std::int64_t step : kSteps) {
            if (offset % step == 0) {
                grain.step = step;
                break;
            }
        }
    }
    // Only a grain whose points are whole parts of a second, or whole
    // seconds, and that gives back all three times as they were kept.
    if (grain.step <= 0 || grain.step > kCoarsest ||
        (grain.step < kSecond ? kSecond % grain.step != 0 : grain.step % kSecond != 0)) {
        return std::nullopt;
    }
    if (grain.Kept(after) != justAfter || grain.Kept(before) != justBefore || grain.Kept(middle) != between) {
        return std::nullopt;
    }
    return grain;
}

std::filesystem::path::string_type UpperAscii(std::filesystem::path::string_type name) {
    for (auto& unit : name) {
        if (unit >= 'a' && unit <= 'z') unit = static_cast<std::filesystem::path::value_type>(unit - 'a' + 'A');
    }
    return name;
}

} // namespace

FileTime TimeGrain::Kept(FileTime time) const {
    if (step <= 1) return time;
    if (step < kSecond) return Plus({time.seconds, 0}, RoundTo(time.nanoseconds, step, rounding)); // up to a whole second
    // Whole seconds: the seconds rounded, the part of a second deciding
    // between the two points around them.
    const std::int64_t stepSeconds = step / kSecond;
    const std::int64_t down = FloorDiv(time.seconds, stepSeconds) * stepSeconds;
    const std::int64_t past = (time.seconds - down) * kSecond + time.nanoseconds; // in [0, step)
    return {down + RoundTo(past, step, rounding) / kSecond, 0};
}

std::optional<FolderTraits> ProbeFolder(const std::filesystem::path& folder) {
    std::random_device entropy;
    for (int attempt = 0; attempt < 4; ++attempt) {
        char text[40];
        std::snprintf(text, sizeof text, ".corvane-probe.%08x.part", static_cast<unsigned>(entropy()));
        const std::filesystem::path probe = folder / text;
        // Locked, as a live writer's temporary file is, so that a run
        // clearing away those that killed runs left keeps off it.
        auto created = OutputFile::CreateNewLocked(probe);
        if (!created) {
            if (created.Error().code == EEXIST || created.Error().code == EAGAIN) continue;
            return std::nullopt;
        }
        FolderTraits traits;
        std::optional<TimeGrain> grain;
        try {
            // The name is new (its salt random), so the upper-case one finds
            // it or nothing. (FUSE drivers may give the two names other
            // inode numbers: being there is what tells.)
            traits.ignoresCase = IdentityOf(folder / UpperAscii(std::filesystem::path(text).native())).has_value();
            // A base time near now, a whole number of seconds that is a
            // multiple of ten: on the grid of every grain looked for, and
            // within the range of every file system's times.
            const auto now = ModificationTimeOf(probe);
            if (now) {
                const FileTime base{FloorDiv(now->seconds, 10) * 10, 0};
                std::array<FileTime, 3> kept{};
                const std::array<std::int64_t, 3> offsets{1, kCoarsest - 1, 1'123'456'789};
                bool read = true;
                for (std::size_t i = 0; i < offsets.size() && read; ++i) {
                    created->SetModificationTime(Plus(base, offsets[i]));
                    const auto back = ModificationTimeOf(probe);
                    read = back.has_value();
                    if (read) kept[i] = *back;
                }
                if (read) grain = GrainFrom(base, kept[0], kept[1], kept[2]);
            }
        } catch (const FileError&) {
        }
        // Gone meanwhile (where there are no locks): what was seen may be
        // wrong, so it is not taken.
        const bool stayed = IdentityOf(probe).has_value();
        created->RemoveAndClose();
        if (!stayed) continue;
        // Times that cannot be told are compared exactly, as everywhere else.
        if (grain) traits.times = *grain;
        traits.heldInMemory = HeldInMemory(folder);
        return traits;
    }
    return std::nullopt;
}

FolderTraits FolderTraitsCache::Of(const std::filesystem::path& folder) {
    const std::lock_guard lock(mutex_);
    if (const auto it = byFolder_.find(folder); it != byFolder_.end()) return it->second;
    // The folder itself, or the nearest one above it that exists.
    std::filesystem::path existing = folder.empty() ? std::filesystem::path(".") : folder;
    std::optional<FileIdentity> identity = IdentityOf(existing);
    while (!identity && existing.has_relative_path()) {
        existing = existing.parent_path();
        if (existing.empty()) existing = ".";
        identity = IdentityOf(existing);
        if (existing == ".") break;
    }
    FolderTraits traits;
    if (identity && probe_) {
        if (const auto it = byDevice_.find(identity->volume); it != byDevice_.end()) {
            traits = it->second;
        } else if (const auto probed = ProbeFolder(existing)) {
            traits = *probed;
            byDevice_.emplace(identity->volume, traits);
        }
    }
    // Only so many folders are remembered; one asked again after that is
    // answered by its file system's entry.
    constexpr std::size_t kFoldersKept = 4096;
    if (byFolder_.size() == kFoldersKept) byFolder_.clear();
    byFolder_.emplace(folder, traits);
    return traits;
}

} // namespace corvane::platform
