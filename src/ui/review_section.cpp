#include "ui/review_section.h"

#include <algorithm>
#include <utility>

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include "store/client_store.h"
#include "ui/client_style.h"
#include "ui/column_filler.h"
#include "ui/list_search_bar.h"
#include "ui/logic/list_totals.h"
#include "ui/logic/request_editor.h"
#include "ui/logic/review_actions.h"
#include "ui/logic/style_sheet.h"
#include "ui/logic/subject_filter.h"
#include "ui/main_shell.h"
#include "ui/message_presenter.h"
#include "ui/request_editor_dialog.h"
#include "ui/review_table.h"
#include "ui/settings_prompts.h"
#include "ui/settings_widgets.h"
#include "ui/subject_filter_bar.h"

namespace kestrova::ui {

namespace {

constexpr const char* REVIEW_KEY = "review";

}  // namespace

ReviewEnvironment production_review_environment(MessagePresenter& messages,
                                                std::function<sync::SyncEngine*()> engine) {
    static DialogSettingsPrompts prompts;
    return {&messages, &prompts, std::move(engine)};
}

SectionFactory review_section_factory(ReviewEnvironment environment) {
    return [environment = std::move(environment)](
               const SectionContext& section) -> std::unique_ptr<ClientSection> {
        sync::SyncEngine* engine = environment.engine ? environment.engine() : nullptr;
        if (engine == nullptr) {
            spdlog::error("review section not built: no sync engine");
            return nullptr;
        }
        return std::make_unique<ReviewSection>(section, environment, *engine);
    };
}

void install_review_section(AppEnvironment& env, ReviewEnvironment environment) {
    env.sections[REVIEW_KEY] = review_section_factory(std::move(environment));
}

ReviewView::ReviewView(const SectionContext& section, const ReviewEnvironment& environment,
                       sync::SyncEngine& engine, QWidget* parent)
    : QWidget(parent),
      store_(section.store),
      settings_(section.store),
      messages_(*environment.messages),
      prompts_(*environment.prompts),
      engine_(engine) {
    setObjectName(QStringLiteral("review_view"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(build_top_bar());
    filter_ = new SubjectFilterBar(
        settings_, REVIEW_SUBJECT_FILTER_KEY, [this](const std::string&) { filter_chosen(); },
        this);
    layout->addWidget(filter_);
    search_ = new ListSearchBar(
        {}, [this] { show_filtered_requests(); }, this);
    layout->addWidget(search_);

    model_ = new ReviewTableModel(ticks_, this);
    table_ = new ReviewTable({[this](int row) { toggle_row(row); }, [this] { toggle_all(); },
                              [this](int row) { open_row(row); }},
                             this);
    table_->setObjectName(QStringLiteral("review_table"));
    table_->setModel(model_);
    configure_table_view(
        table_, std::vector<TableColumn>(std::begin(REVIEW_COLUMNS), std::end(REVIEW_COLUMNS)),
        settings_, REVIEW_TABLE_KEY);
    fill_table_width(table_->header(), {REVIEW_BUYER_COLUMN, REVIEW_PRODUCTS_COLUMN});
    // The table takes the section's height (about 18 rows in the window's default size).
    layout->addWidget(table_, 1);
    totals_ = make_totals_label(this, "review_totals");
    layout->addWidget(totals_);

    status_ = new QLabel(QString::fromUtf8(REVIEW_WAITING_STATUS), this);
    status_->setObjectName(QStringLiteral("review_status"));
    layout->addWidget(status_);

    filter_->rebuild(cached_subject_choices(store_));
    load(false);
}

ReviewView::~ReviewView() {
    // Its editors go while what they remember their sizes in still exists.
    hide();
    std::vector<QPointer<QDialog>> dialogs;
    for (QDialog* dialog : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        dialogs.emplace_back(dialog);
    }
    for (const QPointer<QDialog>& dialog : dialogs) delete dialog.data();
}

QWidget* ReviewView::build_top_bar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    count_ = new QLabel(to_qstring(ticked_count_text(0)), bar);
    count_->setObjectName(QStringLiteral("review_ticked_count"));
    row->addWidget(count_);
    row->addStretch(1);
    approve_ = new QPushButton(QStringLiteral("审核通过"), bar);
    approve_->setObjectName(QStringLiteral("review_approve"));
    set_widget_style(approve_, styles::PRIMARY_BUTTON);
    sync_ = new QPushButton(QStringLiteral("立即同步"), bar);
    sync_->setObjectName(QStringLiteral("review_sync"));
    set_widget_style(sync_, styles::SECONDARY_BUTTON);
    delete_ = new QPushButton(QStringLiteral("删除选中"), bar);
    delete_->setObjectName(QStringLiteral("review_delete"));
    set_widget_style(delete_, styles::DANGER_BUTTON);
    // From right to left: 审核通过, 立即同步, 删除选中.
    for (QPushButton* button : {delete_, sync_, approve_}) row->addWidget(button);
    connect(approve_, &QPushButton::clicked, this, [this] { queue_ticked_approvals(); });
    connect(sync_, &QPushButton::clicked, this, [this] { sync_now(); });
    connect(delete_, &QPushButton::clicked, this, [this] { delete_ticked(); });
    return bar;
}

std::string ReviewView::review_subject_filter_id() {
    return subject_filter_query_id(settings_, REVIEW_SUBJECT_FILTER_KEY,
                                   cached_subject_choices(store_));
}

void ReviewView::reload_request_list() { load(true); }

void ReviewView::load(bool with_status) {
    ++reloads_;
    const int focused = table_->focused_row();
    const std::string focused_id = focused >= 0 ? model_->row(focused).values.id : std::string();
    std::vector<model::InvoiceRequest> requests;
    try {
        requests = store_.list_requests(review_subject_filter_id());
    } catch (const std::exception& failure) {
        // The last list stays; the status line says why it is not fresh.
        spdlog::error("review list not read: {}", failure.what());
        set_status(failure.what());
        return;
    }
    ReviewListing listing = review_listing(std::move(requests));
    requests_ = std::move(listing.requests);
    row_keys_.clear();
    row_keys_.reserve(listing.rows.size());
    for (const ReviewListRow& row : listing.rows) {
        const auto request = requests_.find(row.values.id);
        row_keys_.push_back(review_row_key(row.values, request == requests_.end()
                                                           ? row.values.total_amount
                                                           : request->second.total_amount));
    }
    if (with_status) set_status(review_list_status(listing.rows.size()));
    show_rows(focused_id, std::move(listing.rows));
}

void ReviewView::show_filtered_requests() {
    const int focused = table_->focused_row();
    show_rows(focused >= 0 ? model_->row(focused).values.id : std::string(), std::nullopt);
}

void ReviewView::show_rows(const std::string& focused_id,
                           std::optional<std::vector<ReviewListRow>> loaded) {
    std::vector<std::size_t> shown = filter_rows(row_keys_, search_->filter());
    const int scrolled = table_->verticalScrollBar()->value();
    if (loaded) {
        model_->set_rows(std::move(*loaded), std::move(shown));
    } else {
        model_->show(std::move(shown));
    }
    // A tick stays only on a row the merchant sees: a bulk action never reaches a hidden one.
    std::vector<std::string_view> ids;
    ids.reserve(model_->shown().size());
    for (const std::size_t index : model_->shown())
        ids.emplace_back(model_->all_rows()[index].values.id);
    ticks_.set_listed(std::move(ids));
    table_->verticalScrollBar()->setValue(scrolled);
    show_ticks();
    table_->focus_row(review_row_to_focus(model_->rowCount(), model_->row_of(focused_id)));
}

void ReviewView::show_totals() {
    totals_->setText(to_qstring(
        list_totals_text(list_totals(row_keys_, model_->shown(), [this](std::size_t index) {
            return ticks_.is_ticked(model_->all_rows()[index].values.id);
        }))));
}

void ReviewView::refresh_review_subject_filter_controls() {
    filter_->rebuild(cached_subject_choices(store_));
    reload_request_list();
}

void ReviewView::set_status(const std::string& text) { status_->setText(to_qstring(text)); }

void ReviewView::show_tick_controls() {
    count_->setText(to_qstring(ticked_count_text(ticks_.count())));
    show_totals();
    approve_->setEnabled(ticks_.any());
    delete_->setEnabled(ticks_.any() && !deleting_);
}

void ReviewView::show_ticks() {
    show_tick_controls();
    model_->ticks_changed();
}

void ReviewView::toggle_row(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    ticks_.toggle(model_->row(row).values.id);
    show_tick_controls();
    model_->tick_changed(row);
}

void ReviewView::toggle_all() {
    ticks_.toggle_all();
    show_ticks();
}

void ReviewView::open_row(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    open_request_editor(model_->row(row).values.id);
}

void ReviewView::filter_chosen() {
    ticks_.clear();
    reload_request_list();
    engine_.sync_and_refresh_async();
}

void ReviewView::sync_now() { engine_.sync_and_refresh_async(); }

void ReviewView::queue_ticked_approvals() {
    if (!ticks_.any()) {
        messages_.warning(window(), NO_TICK_TITLE, NO_TICK_TEXT);
        return;
    }
    const ApprovalQueueing queued = queue_review_approvals(store_, ticks_.ticked_ids(), requests_);
    ticks_.tick_only(queued.refused_ids);
    reload_request_list();
    if (queued.queued() > 0) {
        set_status(approvals_queued_status(queued.queued()));
        engine_.sync_and_refresh_async();
    }
    if (!queued.refusals.empty()) {
        messages_.warning(window(), APPROVAL_REFUSED_TITLE,
                          approval_refusals_text(queued.refusals));
    }
}

void ReviewView::delete_ticked() {
    if (!ticks_.any()) {
        messages_.warning(window(), NO_TICK_TITLE, NO_TICK_TEXT);
        return;
    }
    std::vector<std::string> ids = ticks_.ticked_ids();
    const int count = static_cast<int>(ids.size());
    if (!prompts_.ask_yes_no(window(), DELETE_CONFIRM_TITLE, delete_confirmation_text(count))) {
        return;
    }
    set_status(deleting_status(count));
    deleting_ = true;
    delete_->setEnabled(false);
    engine_.delete_requests_async(std::move(ids));
}

std::optional<model::InvoiceRequest> ReviewView::request_of(const std::string& request_id) const {
    try {
        if (std::optional<model::InvoiceRequest> stored = store_.get_request(request_id))
            return stored;
    } catch (const std::exception& failure) {
        spdlog::error("request {} not read: {}", request_id, failure.what());
    }
    const auto remembered = requests_.find(request_id);
    if (remembered == requests_.end()) return std::nullopt;
    return remembered->second;
}

void ReviewView::open_request_editor(const std::string& request_id) {
    if (editor_ && editor_->request().id == request_id) {
        editor_->raise();
        editor_->activateWindow();
        return;
    }
    std::optional<model::InvoiceRequest> request = request_of(request_id);
    if (!request) return;
    if (editor_) editor_->close();
    editor_ = new RequestEditorDialog(
        std::move(*request), settings_,
        [this](RequestEditorDialog& editor, bool approve) { save_editor(editor, approve); }, this);
    editor_->setAttribute(Qt::WA_DeleteOnClose);
    editor_->open();
}

void ReviewView::save_editor(RequestEditorDialog& editor, bool approve) {
    invoice::ReviewPayload payload = editor_review_payload(editor.request(), editor.form());
    editor.show_total(payload.total_amount.value_or(""));
    editor.set_status(EDITOR_SAVING_TEXT);
    editor.set_busy(true);
    // Results come back in the order the saves went out: the first context of a request is the
    // one a result ends.
    const std::string& request_id = editor.request().id;
    saves_.push_back({request_id, &editor});
    engine_.save_request_async(request_id, std::move(payload), approve);
}

std::string ReviewView::first_saving_request_id() const {
    return saves_.empty() ? std::string() : saves_.front().request_id;
}

void ReviewView::handle_message(const sync::UiMessage& message,
                                const std::function<void()>& request_reload) {
    ReviewMessageOutcome outcome = review_message_outcome(
        message, {first_saving_request_id(), model_->has_queued_approvals()});
    if (!outcome.addressed) return;
    if (outcome.reload) {
        after_reload_.push_back(std::move(outcome));
        request_reload();
    } else if (!after_reload_.empty()) {
        // Behind a reload of the same drain: it comes after that reload, as it came after it.
        after_reload_.push_back(std::move(outcome));
    } else {
        apply(outcome);
    }
}

void ReviewView::reload_after_messages() {
    reload_request_list();
    const std::vector<ReviewMessageOutcome> waiting = std::exchange(after_reload_, {});
    for (const ReviewMessageOutcome& outcome : waiting) apply(outcome);
}

void ReviewView::apply(const ReviewMessageOutcome& outcome) {
    if (outcome.status) {
        set_status(*outcome.status);
    } else if (outcome.reload) {
        set_status(review_list_status(model_->all_rows().size()));
    }
    if (outcome.ends_deletion) {
        deleting_ = false;
        show_tick_controls();
    }
    QPointer<RequestEditorDialog> editor;
    if (outcome.ends_save) {
        const auto save = std::find_if(saves_.begin(), saves_.end(), [&](const SaveContext& c) {
            return c.request_id == outcome.request_id;
        });
        if (save != saves_.end()) {
            editor = save->editor;
            saves_.erase(save);
        }
        if (editor) {
            editor->set_busy(false);
            if (outcome.status) editor->set_status(*outcome.status);
        }
    }
    // Over the editor while it is open, else over the main window.
    QWidget* over = editor ? static_cast<QWidget*>(editor.data()) : window();
    if (outcome.box == ReviewBox::information) {
        messages_.information(over, outcome.box_title, outcome.box_text);
    } else if (outcome.box == ReviewBox::error) {
        messages_.error(over, outcome.box_title, outcome.box_text);
    }
    if (outcome.saved && editor) editor->close();
}

}  // namespace kestrova::ui

namespace kestrova::ui {

ReviewSection::ReviewSection(const SectionContext& section, ReviewEnvironment environment,
                             sync::SyncEngine& engine)
    : section_(section), environment_(std::move(environment)), engine_(engine) {
    if (section_.ui_messages != nullptr) {
        messages_ = section_.ui_messages->subscribe(
            {std::begin(REVIEW_MESSAGE_KINDS), std::end(REVIEW_MESSAGE_KINDS)},
            [this](const sync::UiMessage& message) {
                if (view_ == nullptr) return;
                view_->handle_message(message, [this] {
                    if (section_.request_refresh) section_.request_refresh(REVIEW_KEY);
                });
            });
    }
}

QWidget* ReviewSection::build(QWidget* parent) {
    view_ = new ReviewView(section_, environment_, engine_, parent);
    return view_;
}

void ReviewSection::refresh() {
    if (view_ != nullptr) view_->reload_after_messages();
}

void ReviewSection::subject_filter_changed() {
    if (view_ != nullptr) view_->refresh_review_subject_filter_controls();
}

}  // namespace kestrova::ui
