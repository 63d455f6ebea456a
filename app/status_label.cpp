#include "app/status_label.h"

#include <QPainter>
#include <QStyle>

namespace zelnor::app {

QString StatusLabel::shownText() const {
    // The widget's own font metrics are those of the screen it stands on, at its pixel ratio.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void StatusLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(),
                          shownText(), foregroundRole());
}

} // namespace zelnor::app
