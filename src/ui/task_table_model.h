#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <QAbstractTableModel>

#include "model/invoice_task.h"

namespace kestrova::ui {

// The tasks section's list: the loaded tasks shown at the positions a search gives, in
// TASK_COLUMNS order, the state cell with its look and every cell whole on hover. A search swaps
// the positions only; no task is copied and only the rows on screen are ever formatted.
class TaskTableModel final : public QAbstractTableModel {
  public:
    explicit TaskTableModel(QObject* parent);

    // The tasks and the positions of those shown; the tasks stay the caller's and must outlive
    // the next set_rows.
    void set_rows(const std::vector<model::InvoiceTask>* tasks, std::vector<std::size_t> shown);
    const std::vector<std::size_t>& shown() const { return shown_; }
    // The task shown at a table row (0 <= row < rowCount()).
    const model::InvoiceTask& task(int row) const {
        return (*tasks_)[shown_[static_cast<std::size_t>(row)]];
    }
    // The table row of the task, -1 when it is not shown.
    int row_of(const std::string& task_id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    const std::vector<model::InvoiceTask>* tasks_ = nullptr;
    std::vector<std::size_t> shown_;
};

}  // namespace kestrova::ui
