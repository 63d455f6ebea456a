/*
 * Converts the design's twip rectangles to pixels, edge by edge, each rounded on its own.
 */
#include "app/window_design.h"

#include <cmath>

namespace zelnor::app {

namespace {

constexpr double kTwipsPerInch = 1440.0;

} // namespace

int twipsToPixels(int twips, double logicalDpi) {
    return static_cast<int>(std::lround(twips * logicalDpi / kTwipsPerInch));
}

PixelRect toPixels(const TwipRect& rect, double logicalDpi) {
    const int left = twipsToPixels(rect.left, logicalDpi);
    const int top = twipsToPixels(rect.top, logicalDpi);
    const int right = twipsToPixels(rect.left + rect.width, logicalDpi);
    const int bottom = twipsToPixels(rect.top + rect.height, logicalDpi);
    // At 96 dpi, left 100 and width 100 give edges 7 and 13, hence width 6.
    return {left, top, right - left, bottom - top};
}

} // namespace zelnor::app
