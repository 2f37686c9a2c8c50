// SignalCleanup.cpp
#include "files/SignalCleanup.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <new>

namespace kelmarix {
namespace {

enum SlotState : int { kFree = 0, kFilling = 1, kHeld = 2 };

struct NameSlot {
    std::atomic<int> state{kFree};
    char name[kTemporaryNameBytes];
};

// Slots come in blocks; a block is added when every slot is taken, and never freed, so that the
// handlers can walk the list at any moment.
struct NameBlock {
    NameSlot slots[kTemporaryNameSlots];
    std::atomic<NameBlock*> next{nullptr};
};

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<NameBlock*>::is_always_lock_free);

// The table that the handlers read (see the header).
NameBlock gTemporaryNames;

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Only async-signal-safe calls: unlink, sigaction, raise.
extern "C" void RemoveTemporariesAndEnd(int signal) {
    for (NameBlock* block = &gTemporaryNames; block != nullptr;
         block = block->next.load(std::memory_order_acquire)) {
        for (NameSlot& slot : block->slots) {
            if (slot.state.load(std::memory_order_acquire) == kHeld) ::unlink(slot.name);
        }
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

// Takes a free slot of the blocks, adding a block when all are taken.
int TakeSlot(NameSlot*& taken) {
    int number = 0;
    for (NameBlock* block = &gTemporaryNames;; number += kTemporaryNameSlots) {
        for (int i = 0; i < kTemporaryNameSlots; ++i) {
            int expected = kFree;
            if (block->slots[i].state.compare_exchange_strong(expected, kFilling,
                                                              std::memory_order_acquire)) {
                taken = &block->slots[i];
                return number + i;
            }
        }
        NameBlock* next = block->next.load(std::memory_order_acquire);
        if (next == nullptr) {
            auto* added = new (std::nothrow) NameBlock;
            if (added == nullptr) return -1;
            if (block->next.compare_exchange_strong(next, added, std::memory_order_acq_rel)) {
                next = added;
            } else {
                delete added;  // another thread added one first: next is that one
            }
        }
        block = next;
    }
}

NameSlot* SlotNumbered(int number) {
    NameBlock* block = &gTemporaryNames;
    for (; number >= kTemporaryNameSlots && block != nullptr; number -= kTemporaryNameSlots) {
        block = block->next.load(std::memory_order_acquire);
    }
    return block != nullptr ? &block->slots[number] : nullptr;
}

}  // namespace

void InstallSignalCleanup() {
    for (const int signal : kCleanedSignals) {
        struct sigaction old {};
        ::sigaction(signal, nullptr, &old);
        // A signal ignored by whoever started the program (nohup, a background job) stays ignored.
        if (old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndEnd;
        sigemptyset(&action.sa_mask);
        for (const int other : kCleanedSignals) sigaddset(&action.sa_mask, other);
        ::sigaction(signal, &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

int HoldTemporaryName(std::string_view name) {
    char absolute[kTemporaryNameBytes];
    std::size_t length = 0;
    if (name.empty()) return -1;
    if (name.front() != '/') {
        if (::getcwd(absolute, sizeof absolute) == nullptr) return -1;
        length = std::strlen(absolute);
        if (length + 1 >= sizeof absolute) return -1;
        absolute[length++] = '/';
    }
    if (length + name.size() >= sizeof absolute) return -1;
    std::memcpy(absolute + length, name.data(), name.size());
    length += name.size();
    absolute[length] = '\0';
    NameSlot* slot = nullptr;
    const int number = TakeSlot(slot);
    if (number < 0) return -1;
    std::memcpy(slot->name, absolute, length + 1);
    slot->state.store(kHeld, std::memory_order_release);
    return number;
}

void ReleaseTemporaryName(int slot) {
    if (slot < 0) return;
    if (NameSlot* held = SlotNumbered(slot)) held->state.store(kFree, std::memory_order_release);
}

}  // namespace kelmarix
