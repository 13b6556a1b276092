#pragma once
// The check a fuzz target makes of its invariants: a broken one aborts, so libFuzzer keeps the input
// and the corpus replay test fails, in every build type.

#include <cstdio>
#include <cstdlib>
#include <string_view>

// Marks a target's own checking code: its branches say nothing about the code under test, so libFuzzer
// neither follows them nor spends time tracing them.
#if defined(__clang__)
#define FUZZ_UNGUIDED __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_UNGUIDED
#endif

inline void fuzzCheck(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}

// Whether the two texts hold the same bytes once those that `skipped` picks are left out, compared in
// place: building stripped copies a byte at a time cost a third of a target's time.
template <class Skipped>
FUZZ_UNGUIDED bool sameWithout(std::string_view one, std::string_view other, Skipped skipped) {
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        while (i < one.size() && skipped(one[i]))
            ++i;
        while (j < other.size() && skipped(other[j]))
            ++j;
        if (i == one.size() || j == other.size())
            return i == one.size() && j == other.size();
        if (one[i++] != other[j++])
            return false;
    }
}

// A request's CR and LF stand only as CR LF line ends, and its one empty line ends it.
FUZZ_UNGUIDED inline void checkRequestLineEnds(std::string_view request) {
    for (std::size_t i = 0; i < request.size(); ++i) {
        if (request[i] == '\r')
            fuzzCheck(i + 1 < request.size() && request[i + 1] == '\n', "a CR only ends a line");
        if (request[i] == '\n')
            fuzzCheck(i > 0 && request[i - 1] == '\r', "a LF only ends a line");
    }
    fuzzCheck(request.ends_with("\r\n\r\n") && request.find("\r\n\r\n") == request.size() - 4,
              "one request, ending in its empty line");
}
