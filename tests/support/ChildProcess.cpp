/*
 * Runs a program for a test with its standard input, output and error on three pipes, collects
 * both outputs and reports how it ended. A single deadline, fixed at the start, bounds both
 * phases. The first phase polls both read ends until each reaches end of file or the deadline
 * passes. The second phase reaps the child without blocking and kills it with SIGKILL once the
 * deadline has passed.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the child inherits the test process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Both ends are created close-on-exec, so the child keeps only the copies that the spawn actions
// place on descriptors 0 to 2.
class Pipe {
public:
    Pipe() {
        if (::pipe2(m_ends, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int readEnd() const { return m_ends[0]; }
    int writeEnd() const { return m_ends[1]; }
    void closeRead() { closeEnd(0); }
    void closeWrite() { closeEnd(1); }

private:
    // Marking the end -1 makes a later close, including the one in the destructor, do nothing.
    void closeEnd(int which) {
        if (m_ends[which] >= 0)
            ::close(m_ends[which]);
        m_ends[which] = -1;
    }
    int m_ends[2] = {-1, -1};
};

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    void dup2(int from, int to) { ::posix_spawn_file_actions_adddup2(&m_actions, from, to); }
    const posix_spawn_file_actions_t* get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

// Rounds up, so 0.3 ms left gives 1 ms rather than a busy zero-length poll; a passed deadline
// gives 0, which makes poll return at once.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    Pipe input;
    Pipe output;
    Pipe errors;
    SpawnActions actions;
    // These descriptor copies are made in the child only; the parent's descriptors are untouched.
    actions.dup2(input.readEnd(), 0);
    actions.dup2(output.writeEnd(), 1);
    actions.dup2(errors.writeEnd(), 2);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // argv must end with a null pointer; its strings stay valid because they point into program
    // and arguments.
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns its error code rather than setting errno.
    if (const int failure =
            ::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ))
        throw std::system_error(failure, std::generic_category(), "posix_spawn " + program);
    // The parent must close its own copies of the child's write ends, or reads would never see end
    // of file. The input's write end stays open, so the child's standard input never ends.
    input.closeRead();
    output.closeWrite();
    errors.closeWrite();

    ProcessResult result;
    // Both streams are polled together, so a child that fills one pipe while the parent waits on
    // the other cannot stall both.
    pollfd polled[2] = {{output.readEnd(), POLLIN, 0}, {errors.readEnd(), POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    char block[65536];
    // How many of the two streams have not yet reached end of file.
    int open = 2;
    while (open > 0) {
        const int ready = ::poll(polled, 2, remainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        // Zero means the deadline passed; any other poll error also ends the reading as a timeout.
        if (ready <= 0) {
            result.timedOut = true;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A retired stream has fd -1, which poll ignores; its revents stay 0.
            if (polled[i].fd < 0 || polled[i].revents == 0)
                continue;
            const ssize_t n = ::read(polled[i].fd, block, sizeof block);
            if (n > 0) {
                sinks[i]->append(block, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                polled[i].fd = -1;
                --open;
            }
        }
    }

    // Both outputs closed (or the limit passed): reap it, killing it once the limit has passed.
    if (result.timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    for (;;) {
        // WNOHANG lets the loop check the deadline between tries instead of blocking on a child
        // that keeps running after closing its outputs.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno == EINTR)
            continue;
        // If waitpid fails, the result keeps exitCode -1 and signal 0.
        if (done < 0)
            return result;
        // A child that closed both outputs but is still running at the deadline is killed here,
        // once.
        if (!result.timedOut && remainingMs(deadline) == 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
        }
        ::poll(nullptr, 0, 5);
    }
    // Exactly one of exitCode or signal is set from the status.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}
