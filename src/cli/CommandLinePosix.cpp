#include "cli/CommandLine.h"

#include <cstdio>
#include <unistd.h>

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void useBinaryStandardStreams() {}

void bufferStandardOutput() {
    if (!::isatty(STDOUT_FILENO)) {
        // The C library sizes a buffer of its own by the device, whatever size is asked for.
        static char block[outputBlock];
        std::setvbuf(stdout, block, _IOFBF, sizeof block);
    }
}
