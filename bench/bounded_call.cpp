/*
 * Runs one evaluation in a forked child and brings its time and result back over a pipe as a
 * single Message. The child runs the body on a thread with the requested stack while the parent
 * waits on the pipe up to the deadline, and the parent reaps the child whether or not a message
 * came. A child that sent nothing is described by how it ended: the budget, a signal name or an
 * exit code. On Windows the outcome is the failure "no fork".
 */
#include "bounded_call.h"

#include "oracle/memoised_recursion.h"
#include "support/thread_with_stack.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <new>
#include <string>

#if !defined(_WIN32)
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace tarnwick::bench {

namespace {

using Clock = std::chrono::steady_clock;

// 3 GiB, to which memoised_bounded adds the thread's stack, because RLIMIT_AS counts that mapping
// too.
constexpr std::size_t kMemoisedAddressSpace = std::size_t{3} << 30;

// What the child writes to the pipe: one message well below PIPE_BUF, so
// that each write arrives whole.
struct Message {
    enum Kind : int { kReturned, kOutOfMemory } kind;
    double seconds;
    double result;
    double subtrees;  // negative when not counted
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

#if defined(_WIN32)

BoundedOutcome run_in_child(const std::function<void(const std::function<void(const Message&)>&)>&, double,
                            std::size_t, std::size_t) {
    BoundedOutcome outcome;
    outcome.measured.failure = "no fork";
    return outcome;
}

#else

std::string budget_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "> %g s", seconds);
    return text;
}

std::string signal_name(int number) {
    static const struct { int number; const char* name; } names[] = {
        {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGABRT, "SIGABRT"},
        {SIGILL, "SIGILL"},   {SIGFPE, "SIGFPE"}, {SIGKILL, "SIGKILL"}};
    for (const auto& known : names)
        if (known.number == number) return known.name;
    return "signal " + std::to_string(number);
}

// The next message, or false at end of file, an error or the deadline.
bool read_message(int fd, Clock::time_point deadline, Message& message) {
    for (;;) {
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd watched{fd, POLLIN, 0};
        // poll takes whole milliseconds. The + 1 keeps the last fraction from becoming a timeout
        // of 0: with 0.4 ms left it waits 1 ms instead of spinning.
        const int ready = poll(&watched, 1, static_cast<int>(left * 1000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;  // the deadline is checked above
        // poll also wakes when the child ends without writing. The read then returns 0 bytes at
        // end of file, which gives false well before the deadline.
        return read(fd, &message, sizeof message) == static_cast<ssize_t>(sizeof message);
    }
}

[[noreturn]] void child(int fd, const std::function<void(const std::function<void(const Message&)>&)>& body,
                        std::size_t stack_bytes, std::size_t address_space) {
#if defined(__linux__)
    // Without this a child stuck in its call would live on if the harness itself were killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    // 0 means no limit. Under a limit, an allocation that does not fit fails as std::bad_alloc,
    // which the catch below turns into a message.
    if (address_space != 0) {
        const rlimit limit{address_space, address_space};
        setrlimit(RLIMIT_AS, &limit);
    }
    const auto send = [fd](const Message& message) {
        if (write(fd, &message, sizeof message) != static_cast<ssize_t>(sizeof message)) _exit(3);
    };
    const bool ran = test::run_with_stack(stack_bytes, [&] {
        // The catch has to sit inside the thread's function, since an exception cannot pass from
        // one thread to another.
        try {
            body(send);
        } catch (const std::bad_alloc&) {
            send({Message::kOutOfMemory, 0, 0, -1});
        }
    });
    // _exit skips the exit handlers and stdio buffers copied from the parent. Status 4 means that
    // run_with_stack returned false.
    _exit(ran ? 0 : 4);
}

// The child's fate when it sent no message: killed at the deadline, or what
// ended it before.
std::string reap(pid_t pid, bool out_of_time, double budget_seconds) {
    if (out_of_time) kill(pid, SIGKILL);
    int status = 0;
    // A signal caught by the parent can interrupt the wait. Giving up then would leave the child
    // unreaped and status at 0, which reads as a normal exit.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Checked before the status, which would otherwise show the parent's own SIGKILL as the cause.
    if (out_of_time) return budget_text(budget_seconds);
    if (WIFSIGNALED(status)) return signal_name(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

BoundedOutcome run_in_child(const std::function<void(const std::function<void(const Message&)>&)>& body,
                            double budget_seconds, std::size_t stack_bytes, std::size_t address_space) {
    BoundedOutcome outcome;
    int fds[2];
    if (pipe(fds) != 0) {
        outcome.measured.failure = "no pipe";
        return outcome;
    }
    // Empties the stdio buffers so that the child inherits no pending output that it could write a
    // second time.
    std::fflush(nullptr);
    // The budget runs from before the fork, so it also covers setting up the child;
    // message.seconds times the evaluation alone.
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        child(fds[1], body, stack_bytes, address_space);
    }
    // The parent must drop its copy of the write end, or a crashed child would bring no end of
    // file and the read would wait out the whole budget.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        outcome.measured.failure = "no fork";
        return outcome;
    }
    const auto budget = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(budget_seconds));
    Message message{};
    if (!read_message(fds[0], start + budget, message)) {
        outcome.measured.failure = reap(pid, seconds_since(start) >= budget_seconds, budget_seconds);
        close(fds[0]);
        return outcome;
    }
    close(fds[0]);
    // The message is all that is needed, so the child is not left to finish its own cleanup, such
    // as freeing a large memo table.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (message.kind == Message::kOutOfMemory) {
        outcome.measured.failure = "out of memory";
        return outcome;
    }
    outcome.measured.seconds = message.seconds;
    outcome.measured.result = message.result;
    // A negative count leaves subtrees empty, as it does for call_bounded, which sends -1.
    if (message.subtrees >= 0) outcome.subtrees = message.subtrees;
    return outcome;
}

#endif

}  // namespace

BoundedOutcome call_bounded(Evaluation evaluate, const Inputs& in, int n, double budget_seconds,
                            std::size_t stack_bytes) {
    return run_in_child(
        [&](const std::function<void(const Message&)>& send) {
            const auto start = Clock::now();
            const double result = evaluate(n, in.x, in.p.data(), in.w.data());
            send({Message::kReturned, seconds_since(start), result, -1});
        },
        budget_seconds, stack_bytes, 0);
}

BoundedOutcome memoised_bounded(const Inputs& in, double budget_seconds) {
    // value() recurses once per count; a few hundred bytes a frame is ample.
    const std::size_t stack_bytes = (std::size_t{64} << 20) + 512 * in.p.size();
    return run_in_child(
        [&](const std::function<void(const Message&)>& send) {
            const auto start = Clock::now();
            test::MemoisedRecursion memoised(in.p, in.w);
            const double result = memoised(in.x);
            // Sent while memoised is still alive, so the time covers building and evaluating it
            // but not destroying it.
            send({Message::kReturned, seconds_since(start), result,
                  static_cast<double>(memoised.subtrees_evaluated())});
        },
        budget_seconds, stack_bytes, kMemoisedAddressSpace + stack_bytes);
}

}  // namespace tarnwick::bench
