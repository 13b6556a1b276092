#pragma once
// Running a program for a test: its output, its error output and how it ended, with a bounded wait.

#include <chrono>
#include <string>
#include <vector>

struct ProcessResult {
    std::string out;       // everything it wrote to standard output
    std::string err;       // everything it wrote to standard error
    int exitCode = -1;     // its exit status when it exited, else -1
    int signal = 0;        // the signal that ended it, else 0
    bool timedOut = false; // it was still running at the limit and was killed
};

// Runs `program` with `arguments` as argv[1...] and waits for it, at most `limit` (then kills it with
// SIGKILL). Its standard input is a pipe that stays open and empty, so a program that reads it hangs until
// the limit. Throws std::system_error when the program cannot be started.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds limit = std::chrono::seconds(30));
