#include "ui/subject_settings_panel.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include "ui/client_style.h"
#include "ui/logic/settings_actions.h"
#include "ui/logic/shown_text.h"
#include "ui/message_presenter.h"
#include "ui/settings_flows.h"
#include "ui/settings_prompts.h"
#include "ui/settings_widgets.h"
#include "ui/subject_dialog.h"

namespace kestrova::ui {

namespace {

// What the sync button brings: the regions fetched, and whether the subjects came too.
struct SubjectSync {
    std::optional<std::vector<model::TaxRegion>> regions;
    bool subjects = false;
};

}  // namespace

SubjectSettingsPanel::SubjectSettingsPanel(const SettingsContext& context, SettingsLinks links,
                                           QWidget* parent)
    : QWidget(parent),
      context_(context),
      links_(std::move(links)),
      calls_(context.run_in_background) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SETTINGS_FRAME_SPACING);

    auto* default_frame = new QGroupBox(QStringLiteral("默认开票主体"), this);
    auto* default_layout = new QVBoxLayout(default_frame);
    radio_area_ = new QWidget(default_frame);
    radio_layout_ = new QVBoxLayout(radio_area_);
    radio_layout_->setContentsMargins(0, 0, 0, 0);
    radio_group_ = new QButtonGroup(this);
    default_layout->addWidget(radio_area_);
    layout->addWidget(default_frame);

    auto* subjects_frame = new QGroupBox(QStringLiteral("开票主体"), this);
    auto* subjects_layout = new QVBoxLayout(subjects_frame);
    auto* buttons = new QHBoxLayout();
    sync_ = add_row_button(subjects_frame, buttons, "sync_subjects", "从服务器同步开票主体和省份");
    add_ = add_row_button(subjects_frame, buttons, "add_subject", "新增开票主体");
    edit_ = add_row_button(subjects_frame, buttons, "edit_subject", "编辑开票主体");
    delete_ = add_row_button(subjects_frame, buttons, "delete_subject", "删除开票主体");
    buttons->addStretch(1);
    subjects_layout->addLayout(buttons);
    table_ = make_settings_table(subjects_frame, SUBJECT_TABLE_COLUMNS, context_.settings,
                                 SUBJECT_TABLE_KEY);
    table_->setObjectName(QStringLiteral("subject_table"));
    subjects_layout->addWidget(table_);
    layout->addWidget(subjects_frame);

    connect(sync_, &QPushButton::clicked, this, [this] { sync_from_service(); });
    connect(add_, &QPushButton::clicked, this, [this] { open_subject_dialog(false); });
    connect(edit_, &QPushButton::clicked, this, [this] { open_subject_dialog(true); });
    connect(delete_, &QPushButton::clicked, this, [this] { delete_focused_subject(); });
    connect(table_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        table_->setCurrentItem(item);
        open_subject_dialog(true);
    });
    refresh_from_local();
}

std::vector<model::InvoiceSubject> SubjectSettingsPanel::cached_subjects() const {
    return context_.store.list_cached_subjects();
}

std::vector<QRadioButton*> SubjectSettingsPanel::default_radios() const {
    std::vector<QRadioButton*> radios;
    for (QAbstractButton* button : radio_group_->buttons()) {
        radios.push_back(static_cast<QRadioButton*>(button));
    }
    return radios;
}

void SubjectSettingsPanel::refresh_from_local() {
    const std::vector<model::InvoiceSubject> subjects = cached_subjects();
    const std::string default_id = context_.store.get_setting("default_subject_id");

    // The button that was just chosen may be the one asking for this rebuild.
    for (QAbstractButton* button : radio_group_->buttons()) {
        radio_group_->removeButton(button);
        button->hide();
        button->deleteLater();
    }
    std::vector<TableRow> rows;
    for (const model::InvoiceSubject& subject : subjects) {
        rows.emplace_back(subject.id, subject_table_row(subject, default_id));
        auto* radio = new QRadioButton(to_qstring(subject_radio_label(subject)), radio_area_);
        radio->setChecked(subject.is_default || (!default_id.empty() && subject.id == default_id));
        radio_group_->addButton(radio);
        radio_layout_->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this,
                [this, id = subject.id] { choose_default_subject(id); });
    }
    fill_settings_table(table_, rows);
    set_visible_table_rows(table_, subject_table_visible_rows(subjects.size()));
}

void SubjectSettingsPanel::choose_default_subject(const std::string& subject_id) {
    try {
        context_.store.save_default_subject(subject_id);
    } catch (const std::exception& error) {
        context_.messages.error(this, "保存失败", error.what());
        return;
    }
    refresh_from_local();
    links_.subjects_changed();
    calls_.run<Done>("set default subject",
                     context_.service_job([subject_id](const api::MerchantClientApi& api,
                                                       const store::ClientStore&) {
                         api.set_default_subject(subject_id);
                         return Done{};
                     }),
                     [](const CallOutcome<Done>&) {});
}

void SubjectSettingsPanel::sync_from_service() {
    sync_->setEnabled(false);
    calls_.run<SubjectSync>(
        "subject sync",
        context_.service_job(
            [](const api::MerchantClientApi& api, const store::ClientStore& store) {
                SubjectSync sync;
                try {
                    sync.regions = fetch_tax_regions_into_cache(api, store);
                } catch (const std::exception& error) {
                    spdlog::warn("settings: tax regions not fetched: {}", error.what());
                }
                try {
                    fetch_subjects_into_cache(api, store);
                    sync.subjects = true;
                } catch (const std::exception& error) {
                    spdlog::warn("settings: subjects not fetched: {}", error.what());
                }
                return sync;
            }),
        [this](const CallOutcome<SubjectSync>& outcome) {
            sync_->setEnabled(true);
            if (outcome.value && outcome.value->regions) {
                merge_regions(*links_.regions, *outcome.value->regions);
            }
            if (outcome.value && outcome.value->subjects) {
                refresh_from_local();
                links_.subjects_changed();
            }
            context_.messages.information(this, "已同步", "已从服务器同步开票主体和省份/税局配置");
        });
}

void SubjectSettingsPanel::open_subject_dialog(bool edit_focused) {
    std::optional<model::InvoiceSubject> existing;
    if (edit_focused) {
        existing = record_with_id(cached_subjects(), focused_row_id(table_));
        if (!existing) return;
    }
    show_record_dialog(dialog_, new SubjectDialog(
                                    std::move(existing), *links_.regions, context_.settings,
                                    [this] { save_dialog(); }, this));
}

void SubjectSettingsPanel::save_dialog() {
    QPointer<SubjectDialog> dialog = dialog_;
    save_record_dialog(
        calls_, context_, this, dialog, "subject save",
        [dialog] { return build_subject_payload(dialog->form(), dialog->existing()); },
        &save_subject,
        [this](const SubjectSaveResult& result, QWidget* over) {
            if (result.stored || result.bank_change_kept_locally) {
                refresh_from_local();
                links_.subjects_changed();
            }
            if (!result.error) return true;
            std::string text = *result.error;
            if (result.bank_change_kept_locally) {
                text += "\n开户银行和银行账号已保存在本机，将在下次同步时上传。";
            }
            context_.messages.error(over, "保存失败", text);
            return false;
        });
}

void SubjectSettingsPanel::delete_focused_subject() {
    const auto subject = record_with_id(cached_subjects(), focused_row_id(table_));
    if (!subject) return;
    const auto answer =
        context_.prompts.ask_text(this, "删除开票主体", subject_delete_prompt(subject->name));
    if (!answer || !delete_confirmed(*answer)) return;
    delete_at_service(
        calls_, context_, this, "subject delete",
        [id = subject->id](const api::MerchantClientApi& api, const store::ClientStore& store) {
            delete_subject(api, store, id);
        },
        [this, name = subject->name] {
            refresh_from_local();
            links_.subjects_changed();
            context_.messages.information(
                this, "已删除", "已删除开票主体「" + elided_text(name) + "」及对应二维码");
        });
}

}  // namespace kestrova::ui
