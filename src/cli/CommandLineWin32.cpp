#include "cli/CommandLine.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

std::string toUtf8(const wchar_t* text) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string result(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
    result.pop_back(); // the terminating zero
    return result;
}

} // namespace

std::vector<std::string> commandLineArguments(int, char**) {
    // The narrow arguments come in the ANSI code page, which cannot hold every character typed: the
    // command line is taken as Unicode and each argument turned into UTF-8.
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> result;
    if (arguments == nullptr)
        return result;
    for (int i = 1; i < count; ++i)
        result.push_back(toUtf8(arguments[i]));
    ::LocalFree(arguments);
    return result;
}

void useBinaryStandardStreams() {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

void bufferStandardOutput() {
    if (!::_isatty(::_fileno(stdout))) {
        static char block[outputBlock];
        std::setvbuf(stdout, block, _IOFBF, sizeof block);
    }
}
