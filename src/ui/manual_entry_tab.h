#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include <QPointer>

#include "api/records.h"
#include "core/clock.h"
#include "sync/manual_task_creation.h"
#include "ui/client_section.h"
#include "ui/logic/manual_entry_form.h"
#include "ui/ui_dispatch.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace kestrova::ui {

class FieldChecks;
class ManualItemEditor;

// "手动新增": an invoice task without a buyer request. Subject and default product, the buyer
// (completed from the service's buyer directory), the lines, and "保存并审核", which creates the
// task at the service as waiting to be invoiced. Pasted text can be recognised by the service's
// AI and fills the form.
class ManualEntryTab final : public ClientSection {
  public:
    // The clock paces the polls of an AI job.
    ManualEntryTab(const SectionContext& context, std::shared_ptr<core::Clock> clock);
    ~ManualEntryTab() override;

    QWidget* build(QWidget* parent) override;
    void show() override {}
    void refresh() override { refresh_local_reference_data(); }
    void subject_filter_changed() override { refresh_local_reference_data(); }

    // The three lists from the local caches.
    void refresh_local_reference_data();
    void add_line();
    void edit_selected_line();
    void remove_selected_line();
    void start_ai_recognition();
    void save();
    void clear();

    const ManualEntryForm& form() const { return form_; }
    QWidget* root() const { return root_; }
    QComboBox* subject_box() const { return subject_; }
    QComboBox* product_box() const { return product_; }
    QComboBox* buyer_box() const { return buyer_; }
    QLineEdit* tax_id_edit() const { return tax_id_; }
    QComboBox* email_box() const { return email_; }
    QPlainTextEdit* note_edit() const { return note_; }
    QPlainTextEdit* ai_text() const { return ai_text_; }
    QPushButton* ai_button() const { return ai_button_; }
    QLabel* ai_status() const { return ai_status_; }
    QLabel* ai_quota() const { return ai_quota_; }
    QTableWidget* lines_table() const { return lines_; }
    QLabel* total_label() const { return total_; }
    QPushButton* save_button() const { return save_button_; }
    ManualItemEditor* item_editor() const;

  private:
    QWidget* build_invoice_frame(QWidget* parent);
    QWidget* build_ai_frame(QWidget* parent);
    QWidget* build_lines_frame(QWidget* parent);
    void bind_rules();
    void start_bootstrap();
    void show_reference_data(std::vector<model::InvoiceSubject> subjects,
                             std::vector<model::Product> products,
                             std::vector<model::QrCode> qrcodes);
    void show_choices();
    void show_lines();
    void buyer_text_edited(const std::string& text);
    void show_buyer_suggestions(const std::string& query,
                                std::vector<api::BuyerSuggestion> suggestions);
    void buyer_chosen(const std::string& text);
    void apply_ai_outcome(const std::string& job_id, const nlohmann::json& result);
    void fail_ai(const std::string& message);
    api::MerchantClientApi section_api() const;

    SectionContext context_;
    std::shared_ptr<core::Clock> clock_;
    std::stop_source stop_;
    // Kept across saves: a save whose answer was lost is settled by the next one.
    std::shared_ptr<sync::ManualTaskCreation> task_creation_ =
        std::make_shared<sync::ManualTaskCreation>();
    ManualEntryForm form_;
    std::string latest_buyer_query_;
    std::vector<api::BuyerSuggestion> suggestions_;
    QWidget* root_ = nullptr;
    QComboBox* subject_ = nullptr;
    QComboBox* product_ = nullptr;
    QComboBox* buyer_ = nullptr;
    QLineEdit* tax_id_ = nullptr;
    QComboBox* email_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QLabel* ai_quota_ = nullptr;
    QPlainTextEdit* ai_text_ = nullptr;
    QPushButton* ai_button_ = nullptr;
    QLabel* ai_status_ = nullptr;
    QTableWidget* lines_ = nullptr;
    QLabel* total_ = nullptr;
    QPushButton* save_button_ = nullptr;
    FieldChecks* checks_ = nullptr;
    QPointer<ManualItemEditor> editor_;
    // What the section's workers hand back arrives through it, and is dropped once it is gone.
    UiDispatcher dispatcher_;
};

// The production section: AI jobs polled at their real pace.
std::unique_ptr<ClientSection> make_manual_entry_section(const SectionContext& context);

}  // namespace kestrova::ui
