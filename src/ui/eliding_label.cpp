#include "ui/eliding_label.h"

#include <QPainter>
#include <QStyle>

namespace kestrova::ui {

namespace {

// What is left of a text at the least: its first characters and the ellipsis.
constexpr int SHORTEST_CHARS = 6;

}  // namespace

QSize ElidingLabel::minimumSizeHint() const {
    QSize size = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    size.setWidth(fontMetrics().averageCharWidth() * SHORTEST_CHARS + margins.left() +
                  margins.right());
    return size;
}

void ElidingLabel::paintEvent(QPaintEvent* event) {
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(),
                          shown, foregroundRole());
}

}  // namespace kestrova::ui
