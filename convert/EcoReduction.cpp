// EcoReduction.cpp
#include "convert/EcoReduction.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace kelmarix {

namespace {

struct PlyPosition {
    std::size_t ply;
    PositionKey key;
    bool operator==(const PlyPosition&) const = default;
};

struct PlyPositionHash {
    std::size_t operator()(const PlyPosition& p) const {
        return static_cast<std::size_t>(p.key ^ (p.ply * 0x9E3779B97F4A7C15ull));
    }
};

// Line indices ordered deepest first, and among equal depths the last line first.
std::vector<int> DeepestFirst(const std::vector<ReductionLine>& lines, const std::vector<int>& which) {
    std::vector<int> order = which;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (lines[a].plies.size() != lines[b].plies.size())
            return lines[a].plies.size() > lines[b].plies.size();
        return a > b;
    });
    return order;
}

}  // namespace

std::vector<int> FindNearestAncestors(const std::vector<ReductionLine>& lines) {
    // The first line that ends at each (ply, position).
    std::unordered_map<PlyPosition, int, PlyPositionHash> lineEndingAt;
    lineEndingAt.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<PositionKey>& plies = lines[i].plies;
        if (!plies.empty()) lineEndingAt.try_emplace(PlyPosition{plies.size(), plies.back()}, int(i));
    }
    std::vector<int> ancestors(lines.size(), -1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<PositionKey>& plies = lines[i].plies;
        // From the line's own last ply down: at its own ply only an earlier line ending in the same
        // position counts, so that two such lines never name each other.
        for (std::size_t ply = plies.size(); ply >= 1; --ply) {
            const auto found = lineEndingAt.find(PlyPosition{ply, plies[ply - 1]});
            if (found != lineEndingAt.end() && found->second != int(i)) {
                ancestors[i] = found->second;
                break;
            }
        }
    }
    return ancestors;
}

ReductionResult ReduceToLimit(const std::vector<ReductionLine>& lines, std::size_t limit) {
    ReductionResult result;
    result.verdicts.assign(lines.size(), LineVerdict::Kept);
    std::size_t remaining = lines.size();
    if (remaining <= limit) return result;

    // An ancestor is shallower, or as deep and earlier in the list, so it is still kept when the
    // line is looked at: every code stays reachable.
    const std::vector<int> ancestors = FindNearestAncestors(lines);
    std::vector<int> sameCode;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (ancestors[i] >= 0 && lines[ancestors[i]].code == lines[i].code) sameCode.push_back(int(i));
    }
    for (int i : DeepestFirst(lines, sameCode)) {
        if (remaining <= limit) break;
        result.verdicts[i] = LineVerdict::SameCodeAsAncestor;
        --remaining;
        ++result.sameCodeLeftOut;
    }
    if (remaining <= limit) return result;

    std::vector<int> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (result.verdicts[i] == LineVerdict::Kept) kept.push_back(int(i));
    }
    for (int i : DeepestFirst(lines, kept)) {
        if (remaining <= limit) break;
        result.verdicts[i] = LineVerdict::OverLimit;
        --remaining;
        ++result.overLimitLeftOut;
    }
    return result;
}

}  // namespace kelmarix
