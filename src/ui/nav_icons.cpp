#include "ui/nav_icons.h"

#include <array>
#include <cmath>
#include <functional>
#include <numbers>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kestrova::ui {
namespace {

constexpr qreal GRID = 24.0;
constexpr qreal STROKE = 1.8;

using Drawing = std::function<void(QPainter&)>;

// 手动新增: a plus in a rounded square.
void draw_manual(QPainter& p) {
    p.drawRoundedRect(QRectF(4, 4, 16, 16), 4, 4);
    p.drawLine(QPointF(12, 8.5), QPointF(12, 15.5));
    p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
}

// 待审核申请: a clipboard with the lines of a request.
void draw_review(QPainter& p) {
    p.drawRoundedRect(QRectF(5, 4.5, 14, 16.5), 2.5, 2.5);
    p.drawRoundedRect(QRectF(9, 3, 6, 3.5), 1.2, 1.2);
    p.drawLine(QPointF(8.5, 11), QPointF(15.5, 11));
    p.drawLine(QPointF(8.5, 14.5), QPointF(15.5, 14.5));
    p.drawLine(QPointF(8.5, 18), QPointF(12.5, 18));
}

// 开票任务: an invoice slip with a torn lower edge.
void draw_tasks(QPainter& p) {
    QPainterPath slip;
    slip.moveTo(5.5, 3.5);
    slip.lineTo(18.5, 3.5);
    slip.lineTo(18.5, 20.5);
    const std::array<QPointF, 6> teeth = {QPointF(16.33, 19), QPointF(14.17, 20.5),
                                          QPointF(12, 19),    QPointF(9.83, 20.5),
                                          QPointF(7.67, 19),  QPointF(5.5, 20.5)};
    for (const QPointF& point : teeth) slip.lineTo(point);
    slip.closeSubpath();
    p.drawPath(slip);
    p.drawLine(QPointF(9, 8.5), QPointF(15, 8.5));
    p.drawLine(QPointF(9, 12), QPointF(15, 12));
    p.drawLine(QPointF(9, 15.5), QPointF(12.5, 15.5));
}

// 历史订单: a clock.
void draw_history(QPainter& p) {
    p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
    QPainterPath hands;
    hands.moveTo(12, 7.5);
    hands.lineTo(12, 12);
    hands.lineTo(15.5, 14);
    p.drawPath(hands);
}

// 设置: a gear of eight teeth around a hole.
void draw_settings(QPainter& p) {
    constexpr int TEETH = 8;
    constexpr qreal OUTER = 9.5;
    constexpr qreal INNER = 7.0;
    const auto at = [](qreal radius, qreal degrees) {
        const qreal radians = degrees * std::numbers::pi / 180.0;
        return QPointF(12 + radius * std::cos(radians), 12 + radius * std::sin(radians));
    };
    QPainterPath gear;
    for (int tooth = 0; tooth < TEETH; ++tooth) {
        const qreal centre = tooth * 360.0 / TEETH;
        const QPointF start = at(INNER, centre - 15);
        if (tooth == 0) {
            gear.moveTo(start);
        } else {
            gear.lineTo(start);
        }
        gear.lineTo(at(OUTER, centre - 8));
        gear.lineTo(at(OUTER, centre + 8));
        gear.lineTo(at(INNER, centre + 15));
    }
    gear.closeSubpath();
    p.drawPath(gear);
    p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
}

Drawing drawing_for(std::string_view key) {
    if (key == "manual") return draw_manual;
    if (key == "review") return draw_review;
    if (key == "tasks") return draw_tasks;
    if (key == "history") return draw_history;
    if (key == "settings") return draw_settings;
    return {};
}

QPixmap render(const Drawing& drawing, const QColor& color, qreal device_pixel_ratio) {
    const int side = static_cast<int>(std::lround(NAV_ICON_SIZE * device_pixel_ratio));
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(device_pixel_ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(NAV_ICON_SIZE / GRID, NAV_ICON_SIZE / GRID);
    painter.setPen(QPen(color, STROKE, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    drawing(painter);
    return pixmap;
}

}  // namespace

QIcon navigation_icon(std::string_view key, const QColor& color) {
    const Drawing drawing = drawing_for(key);
    if (!drawing) return {};
    QIcon icon;
    // Sharp on ordinary and on high-density screens.
    for (const qreal ratio : {1.0, 2.0}) icon.addPixmap(render(drawing, color, ratio));
    return icon;
}

}  // namespace kestrova::ui
