#pragma once
// The status line: one line in a small font, too narrow for most paths, so a text that does not fit
// loses its middle, as the command line's progress line does, and keeps the file name at its end.
#include <QLabel>

namespace zelnor::app {

class StatusLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    // The text as it is painted: text() whole when it fits the label's contents width, otherwise
    // shortened in the middle to fit it. text() itself, which screen readers read, stays whole.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zelnor::app
