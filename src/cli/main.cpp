// tamblewick-fetch: fetches each address in order with one client, exactly as the window's Open URL does.

#include "cli/CommandLine.h"
#include "cli/FetchFormat.h"

#include "net/IdHTTP.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kVersionText = "tamblewick-fetch " TAMBLEWICK_VERSION "\n";
constexpr std::string_view kUsageLine = "Usage: tamblewick-fetch [--json] ADDRESS...\n";
constexpr std::string_view kHelpBody =
    "Fetch each ADDRESS in order with one plain HTTP/1.1 client, as the Tamblewick window does, and write\n"
    "each page text to standard output byte for byte. Each failure writes one line to standard error.\n"
    "\n"
    "Options:\n"
    "  --json     write one JSON object per address, one a line, instead of the page texts\n"
    "  --help     show this help and exit\n"
    "  --version  show the program's version and exit\n"
    "  --         end of options: every argument after it is an address\n"
    "\n"
    "Exit status:\n"
    "  0  every fetch succeeded\n"
    "  1  at least one fetch failed\n"
    "  2  the command line was not understood\n";

// These are the exit codes the help text lists. finish can still turn Success into FetchFailed
// when standard output could not be written.
enum class ExitStatus { Success = 0, FetchFailed = 1, UsageError = 2 };
enum class OutputMode { Raw, Json };

struct Options {
    OutputMode mode = OutputMode::Raw;
    bool help = false;
    bool version = false;
    std::vector<std::string> addresses;
    std::string error; // not empty when the command line was not understood
};

// An argument is an address when options have ended, when it is shorter than two characters, or
// when it does not start with "-", so a lone "-" is an address. Only the first unknown option is
// kept as the error, and "no address given" is set only when there is no other error. The help and
// version flags are recorded even alongside an error.
Options parse(const std::vector<std::string>& arguments) {
    Options options;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            options.addresses.emplace_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--json") {
            options.mode = OutputMode::Json;
        } else if (argument == "--help") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (options.error.empty()) {
            options.error = "unrecognized option '" + std::string(argument) + "'";
        }
    }
    if (options.error.empty() && options.addresses.empty())
        options.error = "no address given";
    return options;
}

// Short writes are not reported here. They show up through ferror, which the fetch loop and finish
// check.
void write(std::FILE* stream, std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

// Flushing catches any write failure before exit, whether the data was buffered or not. Such a
// failure prints errno's text and returns 1 even when every fetch succeeded.
int finish(ExitStatus status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        write(stderr, "tamblewick-fetch: write error: " + std::string(std::strerror(errno)) + "\n");
        return static_cast<int>(ExitStatus::FetchFailed);
    }
    return static_cast<int>(status);
}

} // namespace

int main(int argc, char** argv) {
    useBinaryStandardStreams();
    bufferStandardOutput();
    const Options options = parse(commandLineArguments(argc, argv));
    // Help comes before version, and both come before a command line error, so "--help --bogus" or
    // a bare "--help" prints the help and exits 0.
    if (options.help) {
        write(stdout, kUsageLine);
        write(stdout, kHelpBody);
        return finish(ExitStatus::Success);
    }
    if (options.version) {
        write(stdout, kVersionText);
        return finish(ExitStatus::Success);
    }
    if (!options.error.empty()) {
        write(stderr, "tamblewick-fetch: " + options.error + "\n");
        write(stderr, kUsageLine);
        write(stderr, "Try 'tamblewick-fetch --help' for more information.\n");
        // Nothing has been written to standard output yet, so this path returns without the flush
        // check.
        return static_cast<int>(ExitStatus::UsageError);
    }

    // In JSON mode a failure becomes a record of its own on standard output, keeping one line per
    // address in order; otherwise it goes to standard error.
    auto report = [&](const std::exception& failure) {
        if (options.mode == OutputMode::Json) {
            write(stdout, jsonFailure(failure));
        } else {
            // Keep the page texts written so far ahead of the failure line on a shared terminal.
            std::fflush(stdout);
            write(stderr, failureLine(failureMessage(failure)));
        }
    };

    ExitStatus status = ExitStatus::Success;
    try {
        TIdHTTP client;
        for (const auto& address : options.addresses) {
            try {
                // A failed address is reported and the loop goes on, so later addresses are still
                // fetched while the exit status stays 1.
                const PageBuffer page = client.Get(address);
                if (options.mode == OutputMode::Json)
                    writeJsonSuccess(page.view(), [](std::string_view piece) { write(stdout, piece); });
                else
                    write(stdout, page.view());
            } catch (const std::exception& failure) {
                report(failure);
                status = ExitStatus::FetchFailed;
            }
            // Once standard output has failed, further pages would be lost, so the loop stops and
            // finish reports the write error.
            if (std::ferror(stdout))
                break;
        }
    } catch (const std::exception& failure) {
        // The socket layer could not be started: nothing can be fetched.
        report(failure);
        status = ExitStatus::FetchFailed;
    }
    return finish(status);
}
