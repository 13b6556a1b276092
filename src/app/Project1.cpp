#include <cstdio>

// Placeholder until the main window is built.
int main() {
    std::puts("Tamblewick: the main window is not built yet.");
    return 0;
}
