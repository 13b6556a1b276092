#pragma once
// Whole-pixel geometry and the arithmetic that places and scales windows, the same on every platform.

struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const TSize&) const = default;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TRect&) const = default;
};

// a * b / c rounded to the nearest whole number, a half away from zero (the scaling arithmetic of layouts);
// -1 when c is 0.
int MulDiv(int a, int b, int c);

// Where a window of the given outer size goes when it is centred on a screen: half the free room on each
// axis, rounded down, and never above or left of the screen's top-left corner.
TPoint CentredOnScreen(const TRect& screen, const TSize& outerSize);

// Where a dialog of the given outer size goes on a monitor (its full area): half the free width in from the
// left edge, a third of the free height down from the top edge, both divisions truncated toward zero.
TPoint dialogPosition(const TRect& monitor, const TSize& dialog);
