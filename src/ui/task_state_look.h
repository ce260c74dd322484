#pragma once

#include <QBrush>
#include <QIcon>
#include <QString>

#include "ui/logic/task_state.h"

// How a task's state looks in a table cell: its icon and colour, and the whole reason on hover.
namespace kestrova::ui {

struct TaskStateLook {
    QString text;
    QString tooltip;
    QIcon icon;
    QBrush foreground;
};

TaskStateLook task_state_look(const TaskStateView& view);

// Applies the look to a cell of a QTreeWidgetItem or a QTableWidgetItem.
template <typename Item, typename... Column>
void apply_task_state_look(Item* item, const TaskStateLook& look, Column... column) {
    item->setText(column..., look.text);
    item->setToolTip(column..., look.tooltip);
    item->setIcon(column..., look.icon);
    item->setForeground(column..., look.foreground);
}

}  // namespace kestrova::ui
