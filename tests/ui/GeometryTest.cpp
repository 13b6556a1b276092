/*
 * Checks three integer placement helpers against worked cases: centring a 504 x 301 size on a
 * screen, MulDiv's rounding, and dialogPosition's offsets.
 */
#include "ui/Geometry.h"

#include <gtest/gtest.h>

#include <ostream>

// gtest picks up this PrintTo overload to print a mismatched TPoint as (x, y).
static void PrintTo(const TPoint& point, std::ostream* out) {
    *out << "(" << point.X << ", " << point.Y << ")";
}

namespace {

// On 1024 x 768 the free room is 520 by 467, halved to 260 and 233; on 1025 x 769 it is 521 by
// 468, giving 260 and 234; a screen starting at x 1920 adds its origin.
TEST(GeometryTest, CentringUsesHalfTheFreeRoomRoundedDownAndNeverBelowZero) {
    struct Case {
        const char* name;
        TRect screen;
        TPoint position;
    } const cases[] = {
        {"1024 x 768", {0, 0, 1024, 768}, {260, 233}},
        {"odd room rounds down", {0, 0, 1025, 769}, {260, 234}},
        {"exactly the size", {0, 0, 504, 301}, {0, 0}},
        {"narrower and lower", {0, 0, 400, 200}, {0, 0}},
        {"narrower only", {0, 0, 400, 800}, {0, 249}},
        {"a screen that does not start at 0", {1920, 0, 1024, 768}, {2180, 233}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CentredOnScreen(c.screen, TSize{504, 301}), c.position);
    }
}

TEST(GeometryTest, MulDivRoundsHalvesAwayFromZero) {
    EXPECT_EQ(MulDiv(38, 6, 4), 57);
    EXPECT_EQ(MulDiv(14, 13, 8), 23); // 22.75
    EXPECT_EQ(MulDiv(8, 13, 8), 13);
    EXPECT_EQ(MulDiv(5, 1, 2), 3); // 2.5
    EXPECT_EQ(MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(MulDiv(-13, 120, 96), -16); // -16.25
}

// Worked: (1024 - 401) / 2 = 311.5 gives 311 and (768 - 301) / 3 = 155.67 gives 155; 901 x 701 on
// 800 x 600 gives -50.5 and -33.67, kept as -50 and -33.
TEST(DialogPosition, HalfTheFreeWidthInAndAThirdOfTheFreeHeightDown) {
    const struct {
        TRect monitor;
        TSize dialog;
        TPoint position;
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
