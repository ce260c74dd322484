#include "ui/list_search_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "ui/client_style.h"
#include "ui/logic/style_sheet.h"

namespace kestrova::ui {
namespace {

constexpr int KEYWORD_CHARACTERS = 34;

}  // namespace

ListSearchBar::ListSearchBar(std::vector<StateChoice> states, std::function<void()> changed,
                             QWidget* parent)
    : QWidget(parent), states_(std::move(states)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    keyword_ = new QLineEdit(this);
    keyword_->setObjectName(QStringLiteral("list_search"));
    keyword_->setPlaceholderText(QString::fromUtf8(LIST_SEARCH_PLACEHOLDER));
    keyword_->setClearButtonEnabled(true);
    keyword_->setMinimumWidth(fontMetrics().averageCharWidth() * KEYWORD_CHARACTERS);
    layout->addWidget(keyword_);
    connect(keyword_, &QLineEdit::textChanged, this, [changed] { changed(); });
    if (!states_.empty()) {
        state_ = new QComboBox(this);
        state_->setObjectName(QStringLiteral("list_state"));
        for (const StateChoice& choice : states_) state_->addItem(QString::fromUtf8(choice.label));
        layout->addWidget(state_);
        connect(state_, &QComboBox::currentIndexChanged, this, [changed] { changed(); });
    }
    layout->addStretch(1);
}

ListFilter ListSearchBar::filter() const {
    ListFilter filter{to_utf8(keyword_->text()), {}};
    if (state_ != nullptr && state_->currentIndex() >= 0 &&
        state_->currentIndex() < static_cast<int>(states_.size())) {
        filter.states = states_[static_cast<std::size_t>(state_->currentIndex())].states;
    }
    return filter;
}

void ListSearchBar::choose_states(const std::vector<TaskState>& states) {
    if (state_ == nullptr) return;
    for (std::size_t index = 0; index < states_.size(); ++index) {
        if (states_[index].states == states) state_->setCurrentIndex(static_cast<int>(index));
    }
}

void ListSearchBar::choose_state(std::optional<TaskState> state) {
    choose_states(state ? std::vector<TaskState>{*state} : std::vector<TaskState>{});
}

QLabel* make_totals_label(QWidget* parent, const char* object_name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromUtf8(object_name));
    set_widget_style(label, styles::MUTED_LABEL);
    return label;
}

}  // namespace kestrova::ui
