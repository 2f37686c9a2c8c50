// EcoReduction.cpp
#include "convert/EcoReduction.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>

namespace kelmarix {

namespace {

constexpr int kRefusedLinesRetried = 64;

// The first line that ends at each (ply, position), in an open-addressed table of twice as many
// slots as lines or more, so that a lookup finds its slot or an empty one within a few probes.
class LineEndings {
  public:
    explicit LineEndings(std::size_t lines) : slots_(OpenTableSlots(lines)) {}
    // Adds the line unless an earlier line ends there.
    void Add(std::size_t ply, PositionKey key, int line) {
        Slot& slot = slots_[SlotOf(ply, key)];
        if (slot.line < 0) slot = Slot{ply, key, line};
    }
    // The first line that ends there, or -1.
    int LineAt(std::size_t ply, PositionKey key) const { return slots_[SlotOf(ply, key)].line; }

  private:
    struct Slot {
        std::size_t ply = 0;
        PositionKey key = 0;
        int line = -1;
    };
    // The slot of (ply, key), or the empty slot where it would go.
    std::size_t SlotOf(std::size_t ply, PositionKey key) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = static_cast<std::size_t>(key ^ (ply * 0x9E3779B97F4A7C15ull)) & mask;
        while (slots_[at].line >= 0 && (slots_[at].ply != ply || slots_[at].key != key)) at = (at + 1) & mask;
        return at;
    }
    std::vector<Slot> slots_;
};

// Line indices ordered deepest first, and among equal depths the last line first.
std::vector<int> DeepestFirst(const std::vector<ReductionLine>& lines, const std::vector<int>& which) {
    std::vector<std::uint64_t> keys;
    keys.reserve(which.size());
    for (const int i : which) keys.push_back((std::uint64_t{lines[i].plies.size()} << 32) | std::uint32_t(i));
    std::sort(keys.begin(), keys.end(), std::greater<>());
    std::vector<int> order;
    order.reserve(keys.size());
    for (const std::uint64_t key : keys) order.push_back(static_cast<int>(key & 0xFFFFFFFFu));
    return order;
}

// The lines of out, all left out together, whose own moves would then get another code.
std::vector<int> LosingTheirCode(const std::vector<ReductionLine>& lines, const std::vector<int>& out,
                                 const KeptLinesMatch& match) {
    if (out.empty()) return {};
    std::vector<bool> kept(lines.size(), true);
    for (int i : out) kept[i] = false;
    const std::vector<std::string> codes = match(kept, out);
    std::vector<int> losing;
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (codes[k] != lines[out[k]].code) losing.push_back(out[k]);
    }
    return losing;
}

}  // namespace

std::vector<int> FindNearestAncestors(const std::vector<ReductionLine>& lines) {
    LineEndings lineEndingAt(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<PositionKey>& plies = lines[i].plies;
        if (!plies.empty()) lineEndingAt.Add(plies.size(), plies.back(), int(i));
    }
    std::vector<int> ancestors(lines.size(), -1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<PositionKey>& plies = lines[i].plies;
        // From the line's own last ply down: at its own ply only an earlier line ending in the same
        // position counts, so that two such lines never name each other.
        for (std::size_t ply = plies.size(); ply >= 1; --ply) {
            const int found = lineEndingAt.LineAt(ply, plies[ply - 1]);
            if (found >= 0 && found != int(i)) {
                ancestors[i] = found;
                break;
            }
        }
    }
    return ancestors;
}

ReductionResult ReduceToLimit(const std::vector<ReductionLine>& lines, std::size_t limit,
                              const KeptLinesMatch& match) {
    ReductionResult result;
    result.verdicts.assign(lines.size(), LineVerdict::Kept);
    if (lines.size() <= limit) return result;
    const std::size_t need = lines.size() - limit;

    const std::vector<int> ancestors = FindNearestAncestors(lines);
    std::vector<bool> sameCode(lines.size(), false);
    std::vector<int> finer, others;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        sameCode[i] = ancestors[i] >= 0 && lines[ancestors[i]].code == lines[i].code;
        (sameCode[i] ? finer : others).push_back(int(i));
    }
    std::vector<int> offers = DeepestFirst(lines, finer);
    for (int i : DeepestFirst(lines, others)) offers.push_back(i);

    // The first lines offered and not refused are tried together; those whose games would go to
    // another code are refused, and the set is tried again without them.
    std::vector<bool> refused(lines.size(), false);
    std::vector<int> out;
    for (;;) {
        out.clear();
        for (int i : offers) {
            if (out.size() == need) break;
            if (!refused[i]) out.push_back(i);
        }
        const std::vector<int> failing = LosingTheirCode(lines, out, match);
        if (failing.empty()) break;
        for (int i : failing) refused[i] = true;
    }
    // A line may have been refused only because another line left out with it took its games away:
    // when too few remain, the first refused lines are offered once more, one at a time. Each offer
    // asks the matching over the whole list, so their number is bounded.
    int retries = kRefusedLinesRetried;
    for (int i : offers) {
        if (out.size() == need || retries == 0) break;
        if (!refused[i]) continue;
        --retries;
        out.push_back(i);
        if (!LosingTheirCode(lines, out, match).empty()) out.pop_back();
    }
    for (int i : out) {
        result.verdicts[i] = sameCode[i] ? LineVerdict::SameCodeAsAncestor : LineVerdict::CodeKept;
        ++(sameCode[i] ? result.sameCodeLeftOut : result.codeKeptLeftOut);
    }
    if (out.size() == need) return result;

    std::vector<int> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (result.verdicts[i] == LineVerdict::Kept) kept.push_back(int(i));
    }
    for (int i : DeepestFirst(lines, kept)) {
        if (out.size() == need) break;
        result.verdicts[i] = LineVerdict::OverLimit;
        out.push_back(i);
        ++result.overLimitLeftOut;
    }
    result.classifiedOtherwise = static_cast<int>(LosingTheirCode(lines, out, match).size());
    return result;
}

}  // namespace kelmarix
