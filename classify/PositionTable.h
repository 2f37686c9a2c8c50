// PositionTable.h
// The positions of a list keyed exactly, in one flat array probed linearly from the key's hash: a
// look-up of a position that is not listed (most of a game's plies) reads a few adjacent slots and
// allocates nothing. The array is at most half full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "classify/PositionKey.h"

namespace kelmarix {

struct PositionHit {
    int line = -1;  // index into the lines: the entry of the named position whose code the hit gives
    int plies = 0;  // plies of that entry (the depth of its named position)
    // A passed position: the first entry that passes it and the ply at which it does; -1 and 0 for
    // a named position.
    int through = -1;
    int throughPlies = 0;
};

class PositionTable {
  public:
    // The hit of the key, whose PositionKeyHash is hash; nullptr when the key is not in the table.
    const PositionHit* Find(const PositionKey& key, uint64_t hash) const;
    const PositionHit* Find(const PositionKey& key) const { return Find(key, PositionKeyHash{}(key)); }
    // Puts the hit in under the key when the key is not there yet. Returns the hit held for the key
    // and whether it is the one just put in. hit.line must be 0 or more.
    std::pair<PositionHit*, bool> TryPut(const PositionKey& key, const PositionHit& hit);
    std::size_t Size() const { return size_; }
    void Clear();

  private:
    struct Slot {
        PositionKey key;
        PositionHit hit;
    };
    // The tag of a slot: the high half of the key's hash, never 0, which marks an empty slot. The
    // tags are probed first, four bytes a slot, and a key is compared only where its tag stands.
    static uint32_t TagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32) | 1u; }
    // The slot that holds the key, or the empty slot where it would go. The table is never full.
    std::size_t SlotOf(const PositionKey& key, uint64_t hash) const;
    void Grow();

    std::vector<uint32_t> tags_;  // a power of two of them, or none
    std::vector<Slot> slots_;     // as many as tags
    std::size_t size_ = 0;
};

}  // namespace kelmarix
