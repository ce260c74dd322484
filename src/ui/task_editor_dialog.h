#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QDialog>

#include "model/invoice_task.h"
#include "store/client_store.h"
#include "ui/logic/task_editor.h"
#include "ui/logic/task_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace kestrova::ui {

class FieldChecks;
class MessagePresenter;
class SettingsAccess;
class SettingsPrompts;

struct TaskEditorContext {
    const store::ClientStore& store;
    SettingsAccess& settings;
    MessagePresenter& messages;
    SettingsPrompts& prompts;
    // A line of the run log.
    std::function<void(const std::string&)> log;
    // After a change was written: the result upload and the list's reload.
    std::function<void()> saved;
};

// "编辑任务": the task's fields, its status, its lines, and for a held task the merchant's
// decision after checking the tax site.
class TaskEditorDialog final : public QDialog {
  public:
    TaskEditorDialog(model::InvoiceTask task, TaskEditorContext context, QWidget* parent = nullptr);

    QLineEdit* field(const std::string& key) const { return fields_.at(key); }
    QRadioButton* status_button(const std::string& status) const { return statuses_.at(status); }
    QTreeWidget* item_table() const { return items_; }
    QPushButton* edit_item_button() const { return edit_item_; }
    QPushButton* save_button() const { return save_; }
    // Only for a held task.
    QLineEdit* held_number_field() const { return held_number_; }
    QPushButton* held_issued_button() const { return held_issued_; }
    QPushButton* held_release_button() const { return held_release_; }
    const std::vector<model::InvoiceLine>& rows() const { return rows_; }

    // The item editor of the focused row, modal.
    void edit_focused_item();

  private:
    void bind_rules();
    QWidget* build_fields();
    QWidget* build_items();
    QWidget* build_hold_frame(const HeldTaskView& held);
    QWidget* build_failure_frame(const TaskStateView& state);
    void show_rows();
    void total_edited();
    model::TaskEdit typed_fields() const;
    void save();
    void mark_issued();
    void release();
    // Writes with the store; false (after an error box) when that failed.
    bool written(const std::function<void()>& write);

    model::InvoiceTask task_;
    TaskEditorContext context_;
    std::vector<model::InvoiceLine> rows_;
    std::string shown_status_;
    std::map<std::string, QLineEdit*> fields_;
    std::map<std::string, QRadioButton*> statuses_;
    QTreeWidget* items_ = nullptr;
    QLabel* items_message_ = nullptr;
    FieldChecks* checks_ = nullptr;
    QPushButton* edit_item_ = nullptr;
    QPushButton* save_ = nullptr;
    QLineEdit* held_number_ = nullptr;
    QPushButton* held_issued_ = nullptr;
    QPushButton* held_release_ = nullptr;
};

}  // namespace kestrova::ui
