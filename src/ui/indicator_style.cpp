#include "ui/indicator_style.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include "ui/logic/palette.h"

namespace kestrova::ui {
namespace {

constexpr int INDICATOR_SIZE = 16;

QColor color_of(const char* hex) { return QColor(QString::fromUtf8(hex)); }

struct IndicatorColors {
    QColor field;
    QColor border;
    QColor mark;
};

IndicatorColors colors_for(QStyle::State state) {
    if (!(state & QStyle::State_Enabled)) {
        return {color_of(UI_ROW_ALT), color_of(UI_MUTED), color_of(UI_MUTED)};
    }
    const QColor field = color_of((state & QStyle::State_Sunken) ? UI_PRIMARY_SOFT : UI_SURFACE);
    return {field, color_of(UI_PRIMARY), color_of(UI_PRIMARY)};
}

// The largest square of the option's rectangle, centred, on half pixels for a crisp border.
QRectF indicator_square(const QRect& rect) {
    const qreal side = std::min(rect.width(), rect.height()) - 1.0;
    const QPointF centre = QRectF(rect).center();
    return {centre.x() - side / 2, centre.y() - side / 2, side, side};
}

void draw_check_box(const QStyleOption& option, QPainter& painter) {
    const IndicatorColors colors = colors_for(option.state);
    const QRectF box = indicator_square(option.rect);
    painter.setPen(QPen(colors.border, 1.0));
    painter.setBrush(colors.field);
    painter.drawRoundedRect(box, 3.0, 3.0);
    const qreal w = box.width();
    QPen mark(colors.mark, std::max<qreal>(1.6, w * 0.14), Qt::SolidLine, Qt::RoundCap,
              Qt::RoundJoin);
    painter.setPen(mark);
    painter.setBrush(Qt::NoBrush);
    if (option.state & QStyle::State_NoChange) {
        painter.drawLine(QPointF(box.left() + w * 0.26, box.center().y()),
                         QPointF(box.right() - w * 0.26, box.center().y()));
    } else if (option.state & QStyle::State_On) {
        QPainterPath tick;
        tick.moveTo(box.left() + w * 0.24, box.top() + w * 0.52);
        tick.lineTo(box.left() + w * 0.43, box.top() + w * 0.71);
        tick.lineTo(box.left() + w * 0.77, box.top() + w * 0.31);
        painter.drawPath(tick);
    }
}

void draw_radio_button(const QStyleOption& option, QPainter& painter) {
    const IndicatorColors colors = colors_for(option.state);
    const QRectF circle = indicator_square(option.rect);
    painter.setPen(QPen(colors.border, 1.0));
    painter.setBrush(colors.field);
    painter.drawEllipse(circle);
    if (option.state & QStyle::State_On) {
        const qreal radius = circle.width() * 0.26;
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.mark);
        painter.drawEllipse(circle.center(), radius, radius);
    }
}

}  // namespace

IndicatorStyle::IndicatorStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
    setObjectName(QStringLiteral("kestrova-indicators"));
}

void IndicatorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    if (option == nullptr || painter == nullptr ||
        (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (element == PE_IndicatorCheckBox) {
        draw_check_box(*option, *painter);
    } else {
        draw_radio_button(*option, *painter);
    }
    painter->restore();
}

int IndicatorStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                const QWidget* widget) const {
    switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return INDICATOR_SIZE;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

}  // namespace kestrova::ui
