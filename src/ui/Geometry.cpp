/*
 * Integer helpers for placing windows: a rounded multiply-divide, and two ways of setting a box on
 * a screen or monitor rectangle.
 */
#include "ui/Geometry.h"

#include <algorithm>
#include <cstdlib>

int MulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    // The product is held in long long so that a*b cannot overflow int.
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(c) / 2;
    // Rounds half away from zero: MulDiv(7, 1, 2) is (7 + 1) / 2 = 4, and MulDiv(-7, 1, 2) is -4.
    const long long rounded = (product >= 0) == (c > 0) ? (std::llabs(product) + half) / std::llabs(c)
                                                        : -((std::llabs(product) + half) / std::llabs(c));
    return static_cast<int>(rounded);
}

TPoint CentredOnScreen(const TRect& screen, const TSize& outerSize) {
    // Integer halves of the free room, as whole pixels rounded down; a screen too small gives 0.
    const int left = std::max(0, (screen.Width - outerSize.Width) / 2);
    const int top = std::max(0, (screen.Height - outerSize.Height) / 2);
    return {screen.Left + left, screen.Top + top};
}

TPoint dialogPosition(const TRect& monitor, const TSize& dialog) {
    // Centred across, with a third of the free height above: a monitor 900 high and a dialog 300
    // high give Top + 200; unlike CentredOnScreen, this is not clamped at 0.
    return {monitor.Left + (monitor.Width - dialog.Width) / 2,
            monitor.Top + (monitor.Height - dialog.Height) / 3};
}
