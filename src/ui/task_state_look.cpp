/*
 * Turns a task's state into what a list cell shows: text, tooltip, icon and text colour. The icon
 * is a symbol drawn as text in the state's colour, then kept and shared by later calls.
 */
#include "ui/task_state_look.h"

#include <map>
#include <utility>

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>

#include "ui/client_style.h"

namespace kestrova::ui {
namespace {

constexpr int ICON_SIZE = 16;

QIcon symbol_icon(const char* symbol, const QColor& colour) {
    // One icon per state for the whole program: the lists are refilled on every change.
    static std::map<std::pair<std::string, QRgb>, QIcon> made;
    const auto key = std::make_pair(std::string(symbol), colour.rgb());
    if (const auto found = made.find(key); found != made.end()) return found->second;
    QPixmap pixmap(ICON_SIZE, ICON_SIZE);
    // A new pixmap holds undefined pixels, so it is cleared before the symbol is drawn.
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into the icon.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(colour);
        QFont font = painter.font();
        // 16 - 2 gives 14 pixels, leaving a small edge around the symbol.
        font.setPixelSize(ICON_SIZE - 2);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromUtf8(symbol));
    }
    return made.emplace(key, QIcon(pixmap)).first->second;
}

}  // namespace

TaskStateLook task_state_look(const TaskStateView& view) {
    const QColor colour(QString::fromUtf8(view.colour));
    return TaskStateLook{to_qstring(view.text), to_qstring(task_state_tooltip(view)),
                         symbol_icon(view.icon, colour), QBrush(colour)};
}

}  // namespace kestrova::ui
