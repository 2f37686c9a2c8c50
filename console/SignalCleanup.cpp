// SignalCleanup.cpp
#include "console/SignalCleanup.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace kelmarix {
namespace {

// Keeps the absolute names of files in a fixed table and unlinks the held ones when one of the
// cleaned signals arrives. A slot is claimed by moving it from free to filling, and is published
// as held by a release store once its name is complete. The handler's acquire load therefore finds
// a whole name or skips the slot.
enum SlotState : int { kFree = 0, kFilling = 1, kHeld = 2 };

struct NameSlot {
    std::atomic<int> state{kFree};
    char name[kTemporaryNameBytes] = {};
};

static_assert(std::atomic<int>::is_always_lock_free);

// The table that the handlers read (see the header).
NameSlot gTemporaryNames[kTemporaryNameSlots];

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only async-signal-safe calls: unlink, sigaction, raise.
extern "C" void RemoveTemporariesAndEnd(int signal) {
    for (NameSlot& slot : gTemporaryNames) {
        if (slot.state.load(std::memory_order_acquire) == kHeld) ::unlink(slot.name);
    }
    // The default action is restored before the raise. The signal is blocked while its own handler
    // runs, so the raised one stays pending and ends the program once the handler returns.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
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
        // Holds back the other cleaned signals while the handler runs, so that none interrupts it
        // halfway through the table.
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
    // A relative name would no longer lead to its file if the program changed folder before the
    // signal.
    if (name.front() != '/') {
        if (::getcwd(absolute, sizeof absolute) == nullptr) return -1;
        length = std::strlen(absolute);
        if (length + 1 >= sizeof absolute) return -1;
        absolute[length++] = '/';
    }
    // Leaves a byte for the terminator: a path of 4095 bytes fits, one of 4096 does not.
    if (length + name.size() >= sizeof absolute) return -1;
    std::memcpy(absolute + length, name.data(), name.size());
    length += name.size();
    absolute[length] = '\0';
    for (int i = 0; i < kTemporaryNameSlots; ++i) {
        int expected = kFree;
        NameSlot& slot = gTemporaryNames[i];
        if (!slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) continue;
        std::memcpy(slot.name, absolute, length + 1);
        slot.state.store(kHeld, std::memory_order_release);
        return i;
    }
    return -1;
}

void ReleaseTemporaryName(int slot) {
    if (slot < 0 || slot >= kTemporaryNameSlots) return;
    gTemporaryNames[slot].state.store(kFree, std::memory_order_release);
}

}  // namespace kelmarix
