#include "ui/TFontDialog.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <gtest/gtest.h>

namespace {

TEST(TFontDialog, WithoutAnApplicationItCannotOpenAndAnswersFalse) {
    TFontDialog dialog;
    dialog.Font.Name = "Liberation Sans";
    const TFont before = dialog.Font;
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Font, before);
}

TEST(DialogPosition, HalfTheFreeWidthInAndAThirdOfTheFreeHeightDown) {
    const struct {
        QRect monitor;
        QSize dialog;
        QPoint position;
    } cases[] = {
        {{0, 0, 1024, 768}, {400, 300}, {312, 156}},
        {{0, 0, 1024, 768}, {401, 301}, {311, 155}},        // truncated
        {{1920, -200, 1280, 1024}, {430, 371}, {2345, 17}}, // a monitor right of and above the primary one
        {{0, 0, 800, 600}, {901, 701}, {-50, -33}},         // larger than the monitor: toward zero
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dialogPosition(c.monitor, c.dialog), c.position);
    }
}

} // namespace
