// ThreadLimit.h
// Work run in a child process that can start only so many threads, so that a thread that fails to
// start can be seen. The limit on tasks counts the tasks of the child's real user; the child takes a
// user of its own, so that no other task counts, which only the superuser can do. Elsewhere the work
// does not run.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <functional>
#include <string>

namespace kelmarix::testing {

struct LimitedRun {
    bool ran = false;  // the limit was set and the work ran
    int signal = 0;    // the signal that ended the child, 0 when it returned
    std::string text;  // what the work returned
};

// Runs work in a child that may start at most threads threads beside its own. Files that the work
// reads are best opened before: the child is another user.
inline LimitedRun RunWithThreadLimit(int threads, const std::function<std::string()>& work) {
    constexpr char kRan = 'R';
    constexpr char kNoLimit = 'N';
    LimitedRun run;
    if (::geteuid() != 0) return run;
    int pipe[2];
    if (::pipe(pipe) != 0) return run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        // A user of its own for each test process, whose tasks are the child's alone.
        const uid_t user = static_cast<uid_t>(3'000'000 + ::getpid());
        const rlimit limit{static_cast<rlim_t>(threads + 1), static_cast<rlim_t>(threads + 1)};
        std::string text(1, kNoLimit);
        if (::setgid(user) == 0 && ::setuid(user) == 0 && ::setrlimit(RLIMIT_NPROC, &limit) == 0) {
            // The child never returns into the test: what the work throws becomes its text.
            try {
                text = std::string(1, kRan) + work();
            } catch (const std::exception& fault) {
                text = std::string(1, kRan) + "uncaught exception: " + fault.what();
            } catch (...) {
                text = std::string(1, kRan) + "uncaught exception";
            }
        }
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t wrote = ::write(pipe[1], text.data() + at, text.size() - at);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) break;
            at += static_cast<std::size_t>(wrote);
        }
        ::_exit(0);
    }
    ::close(pipe[1]);
    if (child < 0) {
        ::close(pipe[0]);
        return run;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        run.ran = true;
        run.signal = WTERMSIG(status);
        return run;
    }
    run.ran = !text.empty() && text[0] == kRan;
    if (run.ran) run.text = text.substr(1);
    return run;
}

}  // namespace kelmarix::testing
