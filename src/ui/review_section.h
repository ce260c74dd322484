#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "sync/sync_engine.h"
#include "sync/ui_queue.h"
#include "ui/client_section.h"
#include "ui/logic/list_search.h"
#include "ui/logic/review_list.h"
#include "ui/logic/review_messages.h"
#include "ui/logic/review_ticks.h"
#include "ui/logic/settings_access.h"
#include "ui/merchant_client_app.h"
#include "ui/request_editor_dialog.h"

class QLabel;
class QPushButton;

namespace kestrova::ui {

class ListSearchBar;
class MessagePresenter;
class ReviewTable;
class ReviewTableModel;
class SettingsPrompts;
class SubjectFilterBar;

// What the review section takes beyond the shell's context: the message boxes, the deletion's
// question, and the window's sync engine, which does all of the section's service work.
struct ReviewEnvironment {
    MessagePresenter* messages = nullptr;
    SettingsPrompts* prompts = nullptr;
    // Bound when the window was created, before any section is built.
    std::function<sync::SyncEngine*()> engine;
};

// Standard dialogs over the given message boxes.
ReviewEnvironment production_review_environment(MessagePresenter& messages,
                                                std::function<sync::SyncEngine*()> engine);

// The factory the shell builds the "审核" section with (the section stays unavailable without an
// engine).
SectionFactory review_section_factory(ReviewEnvironment environment);

// The factory under "review", and the section's share of the queue messages in the window's
// hooks (after the window's own handling, before the hooks installed earlier).
void install_review_section(AppEnvironment& env, ReviewEnvironment environment);

// The section's area: the tick count and the bulk buttons, the subject filter, the review table,
// the status line; and the request editors it opens.
class ReviewView final : public QWidget {
  public:
    ReviewView(const SectionContext& section, const ReviewEnvironment& environment,
               sync::SyncEngine& engine, QWidget* parent = nullptr);
    ~ReviewView() override;

    // The store's requests of the filtered subject (or all) into the table; ticks and the
    // focused row kept for the rows still listed.
    void reload_request_list();
    // The subject filter rebuilt from the cache, then the list reloaded.
    void refresh_review_subject_filter_controls();
    // The subject id the table is filtered by, empty for all.
    std::string review_subject_filter_id();
    void open_request_editor(const std::string& request_id);

    // A queue message: reloads go through request_reload (once per drain); what follows a
    // reload (the status line, an editor's end, its message box) waits for the reload.
    void handle_message(const sync::UiMessage& message,
                        const std::function<void()>& request_reload);
    // The reload a drain asked for, then what its messages wait for.
    void reload_after_messages();

    // "审核通过", "立即同步", "删除选中".
    void queue_ticked_approvals();
    void sync_now();
    void delete_ticked();

    ReviewTable* table() const { return table_; }
    ListSearchBar* search_bar() const { return search_; }
    QLabel* totals_label() const { return totals_; }
    ReviewTableModel* table_model() const { return model_; }
    const ReviewTicks& ticks() const { return ticks_; }
    QLabel* count_label() const { return count_; }
    QLabel* status_label() const { return status_; }
    QPushButton* approve_button() const { return approve_; }
    QPushButton* sync_button() const { return sync_; }
    QPushButton* delete_button() const { return delete_; }
    SubjectFilterBar* filter_bar() const { return filter_; }
    RequestEditorDialog* editor() const { return editor_; }
    // How often the list was read from the store (ticking never reads it).
    int reload_count() const { return reloads_; }

  private:
    struct SaveContext {
        std::string request_id;
        QPointer<RequestEditorDialog> editor;
    };

    QWidget* build_top_bar();
    void load(bool with_status);
    // The rows through the search into the table (the newly loaded ones, else those shown
    // already), the focus kept on focused_id.
    void show_rows(const std::string& focused_id, std::optional<std::vector<ReviewListRow>> loaded);
    void show_filtered_requests();
    void show_totals();
    void set_status(const std::string& text);
    void show_tick_controls();
    void show_ticks();
    void toggle_row(int row);
    void toggle_all();
    void open_row(int row);
    void filter_chosen();
    void save_editor(RequestEditorDialog& editor, bool approve);
    void apply(const ReviewMessageOutcome& outcome);
    std::string first_saving_request_id() const;
    // The request from the store, else from the last list.
    std::optional<model::InvoiceRequest> request_of(const std::string& request_id) const;

    store::ClientStore& store_;
    StoreSettings<store::ClientStore> settings_;
    MessagePresenter& messages_;
    SettingsPrompts& prompts_;
    sync::SyncEngine& engine_;
    ReviewTicks ticks_;
    std::unordered_map<std::string, model::InvoiceRequest> requests_;
    // The search keys of the last load's rows (the rows themselves are in the model).
    std::vector<ListRowKey> row_keys_;
    std::vector<SaveContext> saves_;
    std::vector<ReviewMessageOutcome> after_reload_;
    bool deleting_ = false;
    int reloads_ = 0;
    QLabel* count_ = nullptr;
    QPushButton* approve_ = nullptr;
    QPushButton* sync_ = nullptr;
    QPushButton* delete_ = nullptr;
    SubjectFilterBar* filter_ = nullptr;
    ReviewTableModel* model_ = nullptr;
    ReviewTable* table_ = nullptr;
    ListSearchBar* search_ = nullptr;
    QLabel* totals_ = nullptr;
    QLabel* status_ = nullptr;
    QPointer<RequestEditorDialog> editor_;
};

// The "审核" section of the shell.
class ReviewSection final : public ClientSection {
  public:
    ReviewSection(const SectionContext& section, ReviewEnvironment environment,
                  sync::SyncEngine& engine);

    QWidget* build(QWidget* parent) override;
    void show() override {}
    void refresh() override;
    void subject_filter_changed() override;

    ReviewView* view() const { return view_; }

  private:
    SectionContext section_;
    ReviewEnvironment environment_;
    sync::SyncEngine& engine_;
    ReviewView* view_ = nullptr;
    // The messages of REVIEW_MESSAGE_KINDS, for the view.
    sync::UiSubscription messages_;
};

}  // namespace kestrova::ui
