#include "net/IdHTTP.h"

#include <cstdio>

// Placeholder until the command-line front end is built.
int main() {
    std::fputs("tamblewick-fetch: not built yet\n", stderr);
    return 2;
}
