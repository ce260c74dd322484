/*
 * Serves a borrowed vector of tasks to a table view without copying it. set_rows stores the
 * vector's address and the positions to show; a table row goes through shown_ to a task, and data
 * formats the cell when the view asks for it. The owner has to call set_rows again when the
 * vector's contents change, as old positions may no longer fit.
 */
#include "ui/task_table_model.h"

#include "ui/client_style.h"
#include "ui/logic/task_state.h"
#include "ui/logic/tasks_view.h"
#include "ui/task_state_look.h"

namespace kestrova::ui {

TaskTableModel::TaskTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The reset makes the views drop their selection and current row. Without tasks the positions are
// dropped too, so rowCount is 0 and tasks_ is not read.
void TaskTableModel::set_rows(const std::vector<model::InvoiceTask>* tasks,
                              std::vector<std::size_t> shown) {
    beginResetModel();
    tasks_ = tasks;
    shown_ = tasks_ == nullptr ? std::vector<std::size_t>() : std::move(shown);
    endResetModel();
}

// Searches the shown rows only. With shown_ = {4, 7}, the task at position 7 gives row 1.
int TaskTableModel::row_of(const std::string& task_id) const {
    for (std::size_t row = 0; row < shown_.size(); ++row) {
        if ((*tasks_)[shown_[row]].task_id == task_id) return static_cast<int>(row);
    }
    return -1;
}

// A valid parent is a cell, and cells of a flat table have no children.
int TaskTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int TaskTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(std::size(TASK_COLUMNS));
}

QVariant TaskTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const model::InvoiceTask& shown = task(index.row());
    const int column = index.column();
    if (role == Qt::TextAlignmentRole) {
        if (column == TASK_STATUS_COLUMN) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        if (column == TASK_AMOUNT_COLUMN) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignCenter);
    }
    // The state cell alone has an icon and a colour; the cells below answer text and tooltip.
    if (column == TASK_STATUS_COLUMN) {
        const TaskStateLook look = task_state_look(task_state_view(shown));
        switch (role) {
            case Qt::DisplayRole:
                return look.text;
            case Qt::ToolTipRole:
                return look.tooltip;
            case Qt::DecorationRole:
                return look.icon;
            case Qt::ForegroundRole:
                return look.foreground;
            default:
                return {};
        }
    }
    // A cell too narrow for its text is elided; the tip shows it whole.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    return to_qstring(task_list_cells(shown)[static_cast<std::size_t>(column)]);
}

QVariant TaskTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return QString::fromUtf8(TASK_COLUMNS[section].heading);
}

}  // namespace kestrova::ui
