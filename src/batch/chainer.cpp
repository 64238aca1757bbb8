#include "chainer.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "output_identity.h"

namespace corvane::batch {

Chainer::Chainer(const convert::OutputNaming& naming, HandOn handOn, std::optional<CountedOutputs> counted,
                 platform::FolderTraitsCache& traits)
    : naming_(naming), traits_(traits), handOn_(std::move(handOn)) {
    if (!counted) return;
    counted_ = std::move(counted->outputs);
    taken_.assign(counted_.size(), false);
    for (const auto& [hash, count] : counted->repeated) Expect(hash, count);
    counting_ = true;
}

bool Chainer::Counted(const Candidate& candidate) {
    const std::uint64_t hash = OutputHash(naming_.Primary(candidate.outputFolder, candidate.fileName), &traits_);
    const auto [first, last] = std::equal_range(counted_.begin(), counted_.end(), hash);
    auto slot = static_cast<std::size_t>(first - counted_.begin());
    const auto end = static_cast<std::size_t>(last - counted_.begin());
    while (slot < end && taken_[slot]) ++slot;
    if (slot == end) return false;
    taken_[slot] = true;
    return true;
}

bool Chainer::Add(std::size_t index, const Candidate& candidate) {
    if (counting_ && !Counted(candidate)) return false;
    std::vector<std::uint64_t> held;
    for (const std::uint64_t hash :
         DistinctHashes(naming_.Possible(candidate.outputFolder, candidate.fileName), &traits_)) {
        if (remaining_.contains(hash)) held.push_back(hash);
    }
    if (held.empty()) {
        handOn_(Chain{Member{index, candidate, 0}});
        return true;
    }
    // The clusters of the names it shares become one.
    std::shared_ptr<Cluster> cluster;
    for (const std::uint64_t hash : held) {
        const auto it = clusterOf_.find(hash);
        if (it == clusterOf_.end() || it->second == cluster) continue;
        if (!cluster) {
            cluster = it->second;
            continue;
        }
        std::shared_ptr<Cluster> other = it->second;
        if (other->members.size() > cluster->members.size()) std::swap(cluster, other);
        cluster->members.insert(cluster->members.end(), other->members.begin(), other->members.end());
        cluster->pending += other->pending;
        for (const std::uint64_t moved : other->hashes) {
            clusterOf_[moved] = cluster;
            cluster->hashes.push_back(moved);
        }
    }
    if (!cluster) cluster = std::make_shared<Cluster>();
    for (const std::uint64_t hash : held) {
        const auto [it, inserted] = clusterOf_.try_emplace(hash, cluster);
        if (!inserted) continue;
        cluster->hashes.push_back(hash);
        if (remaining_[hash] > 0) ++cluster->pending;
    }
    cluster->members.push_back(Member{index, candidate, 0});
    for (const std::uint64_t hash : held) {
        std::size_t& remaining = remaining_[hash];
        if (remaining > 0 && --remaining == 0) --cluster->pending;
    }
    if (cluster->pending == 0) {
        for (const std::uint64_t hash : cluster->hashes) {
            clusterOf_.erase(hash);
            remaining_.erase(hash);
        }
        std::vector<Chain> chains = ChainsOf(std::move(cluster->members));
        HandOnInOrder(chains);
    }
    return true;
}

void Chainer::Flush() {
    std::vector<Chain> open;
    // Several hashes can lead to one cluster, whose members are moved out at the first of them.
    std::set<const Cluster*> done;
    for (auto& [hash, cluster] : clusterOf_) {
        if (!done.insert(cluster.get()).second) continue;
        for (Chain& chain : ChainsOf(std::move(cluster->members))) open.push_back(std::move(chain));
    }
    clusterOf_.clear();
    remaining_.clear();
    HandOnInOrder(open);
}

std::vector<Chain> Chainer::ChainsOf(std::vector<Member> members) const {
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.index < b.index; });
    // Union-find over the members, each set named by its first member.
    std::vector<std::size_t> parent(members.size());
    for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
    const auto root = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    OutputMap<std::size_t> firstWriter(OutputPathOrder{&traits_});
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Candidate& candidate = members[i].candidate;
        for (const auto& output : OutputKeys(naming_.Possible(candidate.outputFolder, candidate.fileName))) {
            const auto [it, inserted] = firstWriter.try_emplace(output, i);
            if (inserted) continue;
            const std::size_t a = root(i), b = root(it->second);
            parent[std::max(a, b)] = std::min(a, b);
        }
    }
    std::vector<Chain> chains;
    std::vector<std::size_t> chainOfRoot(members.size(), members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        std::size_t& chain = chainOfRoot[root(i)];
        if (chain == members.size()) {
            chain = chains.size();
            chains.emplace_back();
        }
        Member& member = members[i];
        member.sameOutputAs = chains[chain].empty() ? 0 : chains[chain].back().index + 1;
        chains[chain].push_back(std::move(member));
    }
    return chains;
}

void Chainer::HandOnInOrder(std::vector<Chain>& chains) {
    std::sort(chains.begin(), chains.end(),
              [](const Chain& a, const Chain& b) { return a.back().index < b.back().index; });
    for (Chain& chain : chains) handOn_(std::move(chain));
}

} // namespace corvane::batch
