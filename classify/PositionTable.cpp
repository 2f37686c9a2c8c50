// PositionTable.cpp
#include "classify/PositionTable.h"

#include <utility>

namespace kelmarix {

std::size_t PositionTable::SlotOf(const PositionKey& key, uint64_t hash) const {
    const std::size_t mask = tags_.size() - 1;
    const uint32_t tag = TagOf(hash);
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    while (tags_[at] != 0 && !(tags_[at] == tag && slots_[at].key == key)) at = (at + 1) & mask;
    return at;
}

const PositionHit* PositionTable::Find(const PositionKey& key, uint64_t hash) const {
    if (tags_.empty()) return nullptr;
    const std::size_t at = SlotOf(key, hash);
    return tags_[at] != 0 ? &slots_[at].hit : nullptr;
}

std::pair<PositionHit*, bool> PositionTable::TryPut(const PositionKey& key, const PositionHit& hit) {
    if (2 * (size_ + 1) > tags_.size()) Grow();
    const uint64_t hash = PositionKeyHash{}(key);
    const std::size_t at = SlotOf(key, hash);
    if (tags_[at] != 0) return {&slots_[at].hit, false};
    tags_[at] = TagOf(hash);
    slots_[at] = Slot{key, hit};
    ++size_;
    return {&slots_[at].hit, true};
}

void PositionTable::Clear() {
    tags_.clear();
    slots_.clear();
    size_ = 0;
}

void PositionTable::Grow() {
    const std::size_t capacity = tags_.empty() ? 16 : 2 * tags_.size();
    std::vector<uint32_t> oldTags = std::exchange(tags_, std::vector<uint32_t>(capacity));
    std::vector<Slot> oldSlots = std::exchange(slots_, std::vector<Slot>(capacity));
    for (std::size_t s = 0; s < oldTags.size(); ++s) {
        if (oldTags[s] == 0) continue;
        const uint64_t hash = PositionKeyHash{}(oldSlots[s].key);
        const std::size_t at = SlotOf(oldSlots[s].key, hash);
        tags_[at] = oldTags[s];
        slots_[at] = oldSlots[s];
    }
}

}  // namespace kelmarix
