#pragma once
// The program's command line and standard streams, as the system hands them over (one file per platform).

#include <cstddef>
#include <string>
#include <vector>

// The arguments after the program's name, as 8-bit text in UTF-8, whatever the system's own encoding of them.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Makes standard output and error take bytes as they are, with no line-end translation.
void useBinaryStandardStreams();

// Standard output, when it is not a terminal, goes out in blocks of outputBlock bytes: many small pages then
// cost a few writes, not one each 4 KiB. A terminal keeps its own buffering.
inline constexpr std::size_t outputBlock = std::size_t(64) << 10;
void bufferStandardOutput();
