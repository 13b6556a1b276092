#pragma once
// How many descriptors the test process holds, to show that a path leaves none behind.

#include <dirent.h>

inline int openDescriptors() {
    int count = 0;
    if (DIR* directory = ::opendir("/proc/self/fd")) {
        while (::readdir(directory))
            ++count;
        ::closedir(directory);
    }
    return count;
}
