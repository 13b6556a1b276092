// The main of the window tests under Wine: the tests run inside the program's own start-up block, so that
// the window layer is set up as for the program (RunProgram); each test makes its own application object
// and main window in it.

#include "ui/TApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int result = 1;
    const int startUp = RunProgram(argv[0], [&result] { result = RUN_ALL_TESTS(); });
    return startUp != 0 ? startUp : result;
}
