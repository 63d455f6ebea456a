#pragma once
// The look of the program, fixed in code so that the window is the same on every desktop: one
// style, its own palette and one font, whatever the desktop session prefers.
#include <QFont>
#include <QProxyStyle>

namespace zelnor::app {

// Fusion, with tick box and option indicators that fit the design's 13-pixel rows, and frames
// drawn as the form designer placed their contents: the border runs through the middle of the
// caption, which stands in the highlight colour.
class ZelnorStyle : public QProxyStyle {
public:
    ZelnorStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

// The font of every control but the status line.
QFont windowFont();
// The status line's small font.
QFont statusFont();

// Sets the style, its standard palette and the window font on the whole program; call it once the
// application object exists and before the window is made.
void applyZelnorLook();

} // namespace zelnor::app
