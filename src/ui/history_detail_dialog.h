#pragma once

#include <functional>
#include <string>

#include <QDialog>

#include "model/invoice_task.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kestrova::store {
class ClientStore;
}

namespace kestrova::ui {

// What the detail dialog's buttons do; the history section carries them out.
struct HistoryDetailActions {
    std::function<void()> resend_original;
    std::function<void()> resend_changed;
    std::function<void()> open_pdf;
    std::function<void()> open_pdf_folder;
};

// "历史订单详情": the order's fields read-only, its lines, and the mailing buttons.
class HistoryDetailDialog final : public QDialog {
  public:
    HistoryDetailDialog(const model::InvoiceTask& task, store::ClientStore& store,
                        HistoryDetailActions actions, QWidget* parent);

    const std::string& task_id() const { return task_id_; }
    // The "邮箱" field after a mailing to a changed address.
    void show_email(const std::string& email);
    QLineEdit* field(const std::string& label) const;
    QTableWidget* items_table() const { return items_; }

  private:
    std::string task_id_;
    HistoryDetailActions actions_;
    QTableWidget* items_ = nullptr;
};

}  // namespace kestrova::ui
