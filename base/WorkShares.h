// WorkShares.h
// Work split over a few threads in shares of consecutive items.
#pragma once

#include <algorithm>
#include <cstddef>
#include <future>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace kelmarix {

// The number of shares for count items, each of at least minPerShare items, at most maxShares and
// no more than the machine's threads; 1 means no thread is worth starting.
inline std::size_t ShareCount(std::size_t count, std::size_t minPerShare, std::size_t maxShares) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1,
                                 std::min({count / std::max<std::size_t>(minPerShare, 1), cores, maxShares}));
}

// Calls work(share, from, to) for shares consecutive ranges covering [0, count), the first on the
// calling thread and each other on a thread of its own; returns when all are done. The shares whose
// thread cannot be started run on the calling thread too, after the first. work must not throw.
template <typename Work>
void RunShares(std::size_t count, std::size_t shares, Work work) {
    shares = std::max<std::size_t>(shares, 1);
    const std::size_t size = (count + shares - 1) / shares;
    const auto from = [&](std::size_t share) { return std::min(count, size * share); };
    const auto to = [&](std::size_t share) { return std::min(count, size * share + size); };
    std::vector<std::thread> threads;
    std::size_t started = 1;  // shares [1, started) run on threads of their own
    try {
        threads.reserve(shares - 1);
        for (; started < shares; ++started) threads.emplace_back(work, started, from(started), to(started));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    work(std::size_t{0}, std::size_t{0}, to(0));
    for (std::size_t s = started; s < shares; ++s) work(s, from(s), to(s));
    for (std::thread& thread : threads) thread.join();
}

// Starts work on a thread of its own; the future gives its result, or throws what it threw. When no
// thread can be started, work runs on the thread that asks the future for its result. The future of
// a started thread waits for it when it is destroyed.
template <typename Work>
std::future<std::invoke_result_t<Work&>> StartWork(Work work) {
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(work));
    }
}

}  // namespace kelmarix
