// Matcher.cpp
// The candidate tally is cleared once per game, not per ply: a single candidate that failed its
// verification keeps its mark and is offered again at lower plies, where several candidates compete.
// The list of marked positions keeps that behaviour while visiting only the marked counters.
#include "classify/Matcher.h"

#include <algorithm>

namespace kelmarix {

Matcher::Matcher(const LineIndex& index) : index_(index) {
    CreateTally(candidateTally_, 1, index.LineCount);
    marked_.reserve(index.LineCount);
    merged_.reserve(index.LineCount);
}

bool SnapshotsEqual(const BoardSnapshot& a, const BoardSnapshot& b) {
    for (std::size_t p = 0; p < a.size(); p += kBytesPerSquare) {
        if (a[p] != b[p] || a[p + 1] != b[p + 1]) return false;
    }
    return true;
}

bool Matcher::CondensedPreCheck(int c, int n, PositionHash h) const {
    const PositionHash* word = index_.CondensedTable.data() + (n - 1);
    for (int row = 0; row < c; ++row, word += index_.RowWidth) {
        if (*word == h) return true;
    }
    return false;
}

void Matcher::MarkCandidate(int position, uint8_t depth) {
    SetCount(*candidateTally_, position, depth);
}

int Matcher::ChooseCandidate(int n, MatchResult& result) {
    int best = 0;
    uint8_t least = kMaxTallyCount;
    std::size_t bestAt = 0;
    for (std::size_t k = 0; k < marked_.size(); ++k) {
        const int j = marked_[k];
        const uint8_t v = CountAt(*candidateTally_, j);
        if (v < least) {
            least = v;
            best = j;
            bestAt = k;
        } else if (v == least && v == n) {
            result.events.push_back({MatchEvent::Kind::DuplicatedLine, index_.Record(j).LineNumber, n});
        }
    }
    if (best > 0) {
        SetCount(*candidateTally_, best, 0);
        marked_.erase(marked_.begin() + static_cast<std::ptrdiff_t>(bestAt));
    }
    return best;
}

bool Matcher::VerifyCandidate(int position, int n, const GamePositions& game, MatchResult& result) {
    result.currentLine = index_.Record(position).LineNumber;
    switch (CheckLinePosition(index_.Positions, result.currentLine, n, game.snapshots[n - 1])) {
        case LineCheck::Equal:
            return true;
        case LineCheck::LineError:
            result.events.push_back({MatchEvent::Kind::LineError, result.currentLine, n});
            return false;
        case LineCheck::Short:  // a damaged index: the line cannot have the game's position there
        case LineCheck::Differs:
            return false;
    }
    return false;
}

void Matcher::MatchGame(const GamePositions& game, MatchResult& result) {
    // The events' buffer is kept from game to game.
    result.found = false;
    result.ply = 0;
    result.currentLine = 0;
    result.position = 0;
    result.events.clear();
    for (const uint16_t j : marked_) SetCount(*candidateTally_, j, 0);
    marked_.clear();

    bool found = false;
    int n = std::min(game.plies, kMatchPlies) + 1;
    while (!found && n > 1) {
        --n;
        const PositionHash h = game.hashes[n - 1];
        const int c = index_.DepthTable[n];
        if (!index_.CondensedTable.empty() && n <= index_.RowWidth && !CondensedPreCheck(c, n, h)) continue;
        if (!MayHaveHash(index_, n, h)) continue;  // no record of this ply has the hash

        // The records of this ply with the game's hash, in ascending position, all marked.
        const std::vector<PlyLookupEntry>& lookup = index_.PlyLookup[n];
        const auto range = std::equal_range(
            lookup.begin(), lookup.end(), PlyLookupEntry{h, 0},
            [](const PlyLookupEntry& a, const PlyLookupEntry& b) { return a.hash < b.hash; });
        int m = 0;
        int last = 0;
        merged_.clear();
        auto old = marked_.begin();
        for (auto it = range.first; it != range.second; ++it) {
            const int j = it->position;
            MarkCandidate(j, static_cast<uint8_t>(index_.Record(j).Depth & 0xFF));
            ++m;
            last = j;
            while (old != marked_.end() && *old < j) merged_.push_back(*old++);
            if (old != marked_.end() && *old == j) ++old;
            merged_.push_back(static_cast<uint16_t>(j));
        }
        if (m == 0) continue;
        merged_.insert(merged_.end(), old, marked_.end());
        marked_.swap(merged_);

        if (m > 1) {
            int j = 0;
            do {
                j = ChooseCandidate(n, result);
                if (j > 0) found = VerifyCandidate(j, n, game, result);
                if (found) {
                    result.position = static_cast<int16_t>(j);
                    result.events.push_back({MatchEvent::Kind::NonUnique, result.currentLine, n});
                }
            } while (!found && j != 0);
        } else {
            found = VerifyCandidate(last, n, game, result);
            if (found) result.position = static_cast<int16_t>(last);
        }
    }
    result.found = found;
    result.ply = found ? n : 0;
}

}  // namespace kelmarix
