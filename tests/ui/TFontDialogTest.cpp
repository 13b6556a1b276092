/*
 * Checks that a font dialog with no application running refuses to open, answers false and leaves
 * its font untouched.
 */
#include "ui/TFontDialog.h"

#include <gtest/gtest.h>

namespace {

TEST(TFontDialog, WithoutAnApplicationItCannotOpenAndAnswersFalse) {
    TFontDialog dialog;
    dialog.Font.Name = "Liberation Sans";
    const TFont before = dialog.Font;
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Font, before);
}

} // namespace
