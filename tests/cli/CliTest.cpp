#include "support/ChildProcess.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

constexpr const char* kFetch = TAMBLEWICK_FETCH_PATH;

ProcessResult fetch(const std::vector<std::string>& arguments) {
    return runProcess(kFetch, arguments, 30s);
}

} // namespace

TEST(TamblewickFetch, HelpAndVersionGoToStandardOutput) {
    const auto help = fetch({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: tamblewick-fetch [--json] ADDRESS...\n", 0), 0u) << help.out;
    for (const char* part : {"--json", "--help", "--version", "Exit status:"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    EXPECT_EQ(help.err, "");

    const auto version = fetch({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tamblewick-fetch 1.0.0\n");
}

TEST(TamblewickFetch, CommandLineErrorsExitWithTwoAndFetchNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string firstLine;
    };
    const Case cases[] = {
        {"no address", {}, "tamblewick-fetch: no address given\n"},
        {"only --json", {"--json"}, "tamblewick-fetch: no address given\n"},
        {"only --", {"--"}, "tamblewick-fetch: no address given\n"},
        {"unknown option",
         {"--jsn", "http://127.0.0.1:1/"},
         "tamblewick-fetch: unrecognized option '--jsn'\n"},
        {"short option", {"-x", "http://127.0.0.1:1/"}, "tamblewick-fetch: unrecognized option '-x'\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto done = fetch(row.arguments);
        EXPECT_EQ(done.exitCode, 2);
        EXPECT_EQ(done.out, "");
        EXPECT_EQ(done.err.substr(0, row.firstLine.size()), row.firstLine);
        EXPECT_NE(done.err.find("Usage: tamblewick-fetch [--json] ADDRESS...\n"), std::string::npos);
    }
}
