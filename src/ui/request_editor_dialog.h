#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "model/invoice_request.h"
#include "ui/logic/request_editor.h"
#include "ui/review_item_dialog.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace kestrova::ui {

class FieldChecks;
class SettingsAccess;

// "订单信息": the request's buyer fields, total, note and lines, to correct and then save
// ("保存") or save and approve ("保存并审核", on_save with true) at the service. The section
// sends the save; the dialog shows its progress and stays open until the section closes it.
class RequestEditorDialog final : public QDialog {
  public:
    using SaveRequested = std::function<void(RequestEditorDialog& editor, bool approve)>;

    RequestEditorDialog(model::InvoiceRequest request, SettingsAccess& settings,
                        SaveRequested on_save, QWidget* parent);

    const model::InvoiceRequest& request() const { return request_; }
    RequestEditorForm form() const;
    // The total as the save normalised it, written without the single-line rule.
    void show_total(const std::string& total);
    // While the service saves, the three buttons are disabled; 保存 and 保存并审核 also while a
    // field or a line breaks its rule.
    void set_busy(bool busy);
    void set_status(const std::string& text);

    // The item editor for the focused line; nothing without one.
    void open_item_editor();

    QLineEdit* field(const std::string& name) const;
    QLineEdit* total_field() const { return total_; }
    QPlainTextEdit* note_field() const { return note_; }
    QTreeWidget* lines_table() const { return lines_table_; }
    QLabel* status_label() const { return status_; }
    FieldChecks* checks() const { return checks_; }
    QPushButton* edit_line_button() const { return edit_line_; }
    QPushButton* save_button() const { return save_; }
    QPushButton* save_and_approve_button() const { return save_and_approve_; }
    QPushButton* cancel_button() const { return cancel_; }
    ReviewItemDialog* item_editor() const { return item_editor_; }

  private:
    void bind_rules(QLabel* lines_message);
    QWidget* build_header();
    QWidget* build_form();
    QWidget* build_bottom_bar();
    void show_lines();
    void show_line(int row);
    void total_edited(const QString& text);
    void item_saved(int row);

    model::InvoiceRequest request_;
    SettingsAccess& settings_;
    SaveRequested on_save_;
    std::vector<InvoiceLine> lines_;
    std::map<std::string, QLineEdit*> fields_;
    QLineEdit* total_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QTreeWidget* lines_table_ = nullptr;
    QLabel* status_ = nullptr;
    FieldChecks* checks_ = nullptr;
    QPushButton* edit_line_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* save_and_approve_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPointer<ReviewItemDialog> item_editor_;
};

}  // namespace kestrova::ui
