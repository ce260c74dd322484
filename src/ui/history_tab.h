#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QPointer>

#include "core/clock.h"
#include "mail/smtp_transport.h"
#include "model/invoice_task.h"
#include "store/client_store.h"
#include "ui/client_section.h"
#include "ui/logic/history_range.h"
#include "ui/logic/history_view.h"
#include "ui/logic/invoice_resend.h"
#include "ui/logic/settings_access.h"
#include "ui/ui_dispatch.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kestrova::ui {

class HistoryDetailDialog;
class SettingsPrompts;
class SubjectFilterBar;

// How the history's own-mailbox resends reach the mail server: the SMTP transport and the clock
// of the retry pause (both shared with the mailing threads).
struct HistoryMail {
    std::shared_ptr<mail::SmtpTransport> transport;
    std::shared_ptr<core::Clock> clock;
};

// "历史订单": the finished tasks, twenty a page, searched by buyer, tax id, e-mail or invoice
// number and filtered by subject; mailing an invoice again, the order details, the last 30 days
// from the service and the PDF retention setting.
class HistoryTab final : public ClientSection {
  public:
    HistoryTab(const SectionContext& context, HistoryMail mail);
    ~HistoryTab() override;

    QWidget* build(QWidget* parent) override;
    void show() override { refresh(false); }
    // Every message about tasks (new, synchronised, pulled, events applied) reloads the page.
    void refresh() override { refresh(false); }
    void subject_filter_changed() override;

    // Reloads the visible page (page 1 with reset_page), clamped to the new page count.
    void refresh(bool reset_page);
    void previous_page();
    void next_page();
    void search();
    // The search once the events queued now are handled: the keys typed in one go cost one query.
    void queue_search();
    void clear_search();
    void sync_recent_tasks();
    void open_retention_setting();
    // The row's "再次邮件发送".
    void resend_row(int row);
    void open_detail(int row);

    int page() const { return page_; }
    const std::vector<model::InvoiceTask>& visible_tasks() const { return visible_; }
    QWidget* root() const { return root_; }
    QTableWidget* table() const { return table_; }
    QLabel* page_status() const { return page_status_; }
    QComboBox* search_field() const { return search_field_; }
    QLineEdit* keyword() const { return keyword_; }
    QCheckBox* undelivered_filter() const { return undelivered_; }
    QPushButton* sync_button() const { return sync_button_; }
    QComboBox* day_range() const { return day_range_; }
    QDateEdit* first_day() const { return first_day_; }
    QDateEdit* last_day() const { return last_day_; }
    QComboBox* state_filter() const { return state_; }
    QLabel* totals() const { return totals_; }
    // The save-file question of "导出 Excel" (standard dialogs unless a test sets its own).
    void set_file_prompts(SettingsPrompts& prompts) { file_prompts_ = &prompts; }
    // "导出 Excel": every task the filters list, on all pages.
    void export_list();
    // What the list shows on all its pages: the search, the subject, the days and the state.
    HistoryQuery current_query();
    HistoryDetailDialog* detail_dialog() const;

  private:
    api::MerchantClientApi section_api() const;
    ResendServices resend_services() const;
    // Mails the invoice; when it went out, after_sent runs before the result box is shown over the
    // dialog (or, once the dialog is closed, over the section).
    void send_invoice(const model::InvoiceTask& task, const std::optional<std::string>& recipient,
                      const std::string& delivery_type, QWidget* owner,
                      std::function<void(const ResendResult&)> after_sent = {});
    void resend_to_changed_address(const model::InvoiceTask& task);
    void open_task_pdf(const model::InvoiceTask& task, bool folder);
    void show_notice(QWidget* owner, const ResendNotice& notice) const;
    std::string subject_query_id();
    QHBoxLayout* build_filter_row();
    DayRangeChoice chosen_day_range() const;
    void show_totals();

    SectionContext context_;
    StoreSettings<store::ClientStore> settings_;
    HistoryMail mail_;
    std::stop_source stop_;
    QWidget* root_ = nullptr;
    SubjectFilterBar* filter_ = nullptr;
    QComboBox* search_field_ = nullptr;
    QLineEdit* keyword_ = nullptr;
    bool search_queued_ = false;
    QCheckBox* undelivered_ = nullptr;
    QLabel* page_status_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* sync_button_ = nullptr;
    QComboBox* day_range_ = nullptr;
    QDateEdit* first_day_ = nullptr;
    QDateEdit* last_day_ = nullptr;
    QComboBox* state_ = nullptr;
    QLabel* totals_ = nullptr;
    std::unique_ptr<SettingsPrompts> own_prompts_;
    SettingsPrompts* file_prompts_ = nullptr;
    // How many tasks the query lists on all pages, and their sum in fen.
    std::int64_t total_ = 0;
    std::int64_t total_cents_ = 0;
    QPointer<HistoryDetailDialog> detail_;
    int page_ = 1;
    std::map<std::string, model::InvoiceDelivery> deliveries_;
    std::vector<model::InvoiceTask> visible_;
    // What the section's workers hand back arrives through it, and is dropped once it is gone.
    UiDispatcher dispatcher_;
};

// The production section: mail through libcurl with real pauses.
std::unique_ptr<ClientSection> make_history_section(const SectionContext& context);

}  // namespace kestrova::ui
