#include "app/zelnor_look.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>

namespace zelnor::app {

namespace {

// The design's tick boxes and option buttons are 195 twips high: 13 pixels at 96 dpi.
constexpr int kIndicatorSize = 13;
// A frame's caption begins this far from its left edge and keeps this gap to the border line.
constexpr int kCaptionIndent = 6;
constexpr int kCaptionPadding = 2;

} // namespace

ZelnorStyle::ZelnorStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int ZelnorStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return kIndicatorSize;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect ZelnorStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                  SubControl subControl, const QWidget* widget) const {
    const auto* groupBox = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || groupBox == nullptr || groupBox->text.isEmpty())
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const QFontMetrics& metrics = groupBox->fontMetrics;
    const QRect& box = groupBox->rect;
    const int captionHeight = metrics.height();
    switch (subControl) {
    case SC_GroupBoxLabel:
        return {box.left() + kCaptionIndent, box.top(),
                metrics.horizontalAdvance(groupBox->text) + 2 * kCaptionPadding, captionHeight};
    case SC_GroupBoxFrame:
        return box.adjusted(0, captionHeight / 2, 0, 0);
    case SC_GroupBoxContents:
        return box.adjusted(1, captionHeight, -1, -1);
    default:
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    }
}

void ZelnorStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     QPainter* painter, const QWidget* widget) const {
    const auto* groupBox = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || groupBox == nullptr || groupBox->text.isEmpty()) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Fusion keeps the whole caption above its border; the design's frames place their first
    // controls right below the caption, so the border has to run through the caption's middle.
    const QRect caption = subControlRect(CC_GroupBox, option, SC_GroupBoxLabel, widget);
    const QRect frame = subControlRect(CC_GroupBox, option, SC_GroupBoxFrame, widget);
    const bool enabled = groupBox->state & State_Enabled;
    painter->save();
    QRegion outsideCaption(groupBox->rect);
    outsideCaption -= caption;
    painter->setClipRegion(outsideCaption);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(groupBox->palette.color(QPalette::Window).darker(enabled ? 150 : 125));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 2.0, 2.0);
    painter->restore();

    painter->save();
    // The caption is in the highlight colour; a disabled frame keeps the style's greyed text.
    painter->setPen(enabled ? groupBox->palette.color(QPalette::Active, QPalette::Highlight)
                            : groupBox->palette.color(QPalette::Disabled, QPalette::WindowText));
    int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
    if (!styleHint(SH_UnderlineShortcut, option, widget))
        flags |= Qt::TextHideMnemonic;
    painter->drawText(caption.adjusted(kCaptionPadding, 0, 0, 0), flags, groupBox->text);
    painter->restore();
}

QFont windowFont() {
    QFont font;
    // Carlito's narrow letters fit the captions into the design's widths, which were made for a
    // narrow bitmap font; DejaVu Sans is the fallback found on nearly every Linux system.
    font.setFamilies({QStringLiteral("Carlito"), QStringLiteral("Calibri"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    return font;
}

QFont statusFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Small Fonts"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(6.75);
    font.setWeight(QFont::Normal);
    return font;
}

void applyZelnorLook() {
    auto* style = new ZelnorStyle;
    // QApplication takes the style over and deletes it at the end.
    QApplication::setStyle(style);
    QApplication::setPalette(style->standardPalette());
    QApplication::setFont(windowFont());
}

} // namespace zelnor::app
