// Chain forming. A chain is the candidates of a run that may write a common
// output path, in run order: one thread tries them from the last back, so
// that the last that converts keeps the path. Candidates are put into
// chains as they come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "batch/walk.h"
#include "convert/output_naming.h"
#include "platform/folder_traits.h"

namespace corvane::batch {

// One candidate in a chain: its place in run order, and the place of the
// member before it + 1 (0 for the first).
struct Member {
    std::size_t index = 0;
    Candidate candidate;
    std::size_t sameOutputAs = 0;
};

// Candidates that may write a common output path, in run order: any shared
// name joins two candidates, and so does a third one that shares a name with
// either. A chain is handled by one thread, at the place of its last member,
// which is where a sequential run would write its kept output.
using Chain = std::vector<Member>;

// What a counting read found: the sorted hashes of the candidates' output
// paths (each candidate once), and the hashes of the output names that more
// than one candidate may write, with how many may write each.
struct CountedOutputs {
    std::vector<std::uint64_t> outputs;
    std::vector<std::pair<std::uint64_t, std::size_t>> repeated;
};

// Puts candidates, given in run order, into chains, and hands each chain on
// once its last member is known to have come. Only candidates with an
// output name expected more than once are held (in a cluster with every
// held candidate that shares one of its names); the others are chains of
// one.
class Chainer {
public:
    using HandOn = std::function<void(Chain)>;

    // With `counted` (a counting read), only the candidates counted are
    // taken, each output path as often as it was counted.
    // Output names are compared as the file systems of their folders
    // compare them (`traits`).
    Chainer(const convert::OutputNaming& naming, HandOn handOn, std::optional<CountedOutputs> counted,
            platform::FolderTraitsCache& traits);

    // `count` candidates to come may write an output name of hash `hash`.
    void Expect(std::uint64_t hash, std::size_t count) { remaining_[hash] += count; }

    // False when the candidate is not taken: the counting read did not give
    // it (it appeared in between).
    bool Add(std::size_t index, const Candidate& candidate);

    // Hands on the chains still open (their last members never came).
    void Flush();

private:
    // Held candidates that share output names (by hash), not yet split into
    // chains.
    struct Cluster {
        std::vector<Member> members;
        std::vector<std::uint64_t> hashes; // the held names' hashes
        std::size_t pending = 0;           // of those, the ones still expected
    };

    // Whether the counting read gave this candidate (each counted output
    // path is taken once).
    bool Counted(const Candidate& candidate);
    // The chains of a cluster's members: members that share an output path
    // (not only its hash) are in one chain, each in run order.
    std::vector<Chain> ChainsOf(std::vector<Member> members) const;
    // In the order of their last members.
    void HandOnInOrder(std::vector<Chain>& chains);

    const convert::OutputNaming& naming_;
    platform::FolderTraitsCache& traits_;
    HandOn handOn_;
    bool counting_ = false;
    std::vector<std::uint64_t> counted_;
    std::vector<bool> taken_;
    // Output names expected more than once: how many candidates that may
    // write them are still to come.
    std::unordered_map<std::uint64_t, std::size_t> remaining_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Cluster>> clusterOf_;
};

} // namespace corvane::batch
