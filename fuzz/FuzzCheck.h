#pragma once
// The check a fuzz target makes of its invariants: a broken one aborts, so libFuzzer keeps the input
// and the corpus replay test fails, in every build type.

#include <cstdio>
#include <cstdlib>

inline void fuzzCheck(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}
