#include "ui/subject_filter_bar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

#include "store/client_store.h"
#include "ui/client_style.h"
#include "ui/long_names.h"

namespace kestrova::ui {

std::vector<SubjectChoice> cached_subject_choices(const store::ClientStore& store) {
    std::vector<SubjectChoice> choices;
    for (const auto& subject : store.list_cached_subjects()) {
        choices.push_back({subject.id, subject.name});
    }
    return choices;
}

SubjectFilterBar::SubjectFilterBar(SettingsAccess& settings, std::string setting_key,
                                   std::function<void(const std::string&)> on_chosen,
                                   QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      setting_key_(std::move(setting_key)),
      on_chosen_(std::move(on_chosen)),
      layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
}

void SubjectFilterBar::rebuild(const std::vector<SubjectChoice>& cached_subjects) {
    while (QLayoutItem* item = layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    delete group_;
    group_ = new QButtonGroup(this);
    selected_ = normalized_subject_filter(settings_, setting_key_, cached_subjects);
    layout_->addWidget(new QLabel(QStringLiteral("开票主体："), this));
    for (const auto& choice : subject_filter_choices(cached_subjects)) {
        auto* button = new QRadioButton(this);
        show_name(button, choice.name);
        button->setChecked(choice.id == selected_);
        group_->addButton(button);
        connect(button, &QRadioButton::toggled, this, [this, id = choice.id](bool checked) {
            if (!checked || id == selected_) {
                return;
            }
            selected_ = id;
            settings_.set_setting(setting_key_, id);
            if (on_chosen_) {
                on_chosen_(id);
            }
        });
        layout_->addWidget(button);
    }
    layout_->addStretch(1);
}

}  // namespace kestrova::ui
