// Work split into shares: every item done once, in shares of consecutive items, whether or not the
// threads for the shares can be started.
#include "base/WorkShares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "base/tests/ThreadLimit.h"

namespace kelmarix {
namespace {

// What the shares did: for each item the share that did it, or '-' for none and '*' for more than one;
// then whether each share was called once.
std::string DoShares(std::size_t count, std::size_t shares) {
    std::vector<std::atomic<int>> doneBy(count);
    for (auto& item : doneBy) item = -1;
    std::vector<std::atomic<int>> calls(std::max<std::size_t>(shares, 1));
    RunShares(count, shares, [&](std::size_t share, std::size_t from, std::size_t to) {
        ++calls[share];
        for (std::size_t i = from; i < to; ++i) {
            int none = -1;
            if (!doneBy[i].compare_exchange_strong(none, static_cast<int>(share))) doneBy[i] = -2;
        }
    });
    std::string text;
    for (const auto& item : doneBy)
        text += item == -1 ? '-' : item == -2 ? '*' : static_cast<char>('0' + item);
    text += ' ';
    for (const auto& call : calls) text += std::to_string(call.load());
    return text;
}

// Every item done once, in consecutive shares, each share called once. With room for fewer threads
// than shares, the shares without a thread run on the calling thread.
TEST(RunSharesTest, EveryItemOnceWhateverThreadsStart) {
    constexpr int kAny = -1;  // no limit: run here
    struct Row {
        std::size_t count;
        std::size_t shares;
        int threads;  // that may be started
        const char* done;
    };
    const std::vector<Row> rows = {
        {10, 1, kAny, "0000000000 1"},
        {10, 4, kAny, "0001112223 1111"},
        {8, 4, kAny, "00112233 1111"},
        {3, 5, kAny, "012 11111"},
        {0, 3, kAny, " 111"},
        {7, 0, kAny, "0000000 1"},
        {12, 6, 0, "001122334455 111111"},
        {12, 6, 1, "001122334455 111111"},
        {12, 6, 2, "001122334455 111111"},
        {12, 6, 5, "001122334455 111111"},
        {5, 2, 0, "00011 11"},
    };
    for (const Row& row : rows) {
        const std::string at = std::to_string(row.count) + " items, " + std::to_string(row.shares) +
                               " shares, " + std::to_string(row.threads) + " threads";
        if (row.threads == kAny) {
            EXPECT_EQ(DoShares(row.count, row.shares), row.done) << at;
            continue;
        }
        const testing::LimitedRun run =
            testing::RunWithThreadLimit(row.threads, [&] { return DoShares(row.count, row.shares); });
        if (!run.ran) {
            std::cout << "[  SKIPPED ] " << at
                      << ": the threads of a process can be limited by the superuser only\n";
            continue;
        }
        EXPECT_EQ(run.signal, 0) << at;
        EXPECT_EQ(run.text, row.done) << at;
    }
}

}  // namespace
}  // namespace kelmarix
