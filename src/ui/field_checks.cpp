/*
 * Runs the value rules of a form and turns their results into messages, tips and button states.
 * check(), check_form() and guard() register something and then call refresh(), which evaluates
 * everything again, so they may be called in any order. A change of a checked field's text
 * refreshes by itself; a form rule watches nothing, so a change that it alone depends on needs a
 * refresh() from the form. The guarded buttons are set in refresh() only, from valid_ and busy_
 * together.
 */
#include "ui/field_checks.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/text.h"
#include "invoice/value_rules.h"
#include "ui/client_style.h"
#include "ui/logic/palette.h"

namespace kestrova::ui {
namespace {

// Searches depth first for the layout that holds the widget directly. Items that are widgets or
// spacers have no layout, so the recursion gets nullptr for them and ends at once.
QLayout* layout_holding(QLayout* layout, QWidget* widget) {
    if (layout == nullptr) return nullptr;
    if (layout->indexOf(widget) >= 0) return layout;
    for (int index = 0; index < layout->count(); ++index) {
        if (QLayout* found = layout_holding(layout->itemAt(index)->layout(), widget)) return found;
    }
    return nullptr;
}

// Puts the message just below the field (an editable drop-down counts as its field), whatever
// layout it sits in.
void place_below(QLineEdit* entry, QLabel* message) {
    QWidget* field = entry;
    if (auto* box = qobject_cast<QComboBox*>(entry->parentWidget())) field = box;
    QWidget* owner = field->parentWidget();
    QLayout* layout = owner == nullptr ? nullptr : layout_holding(owner->layout(), field);
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        int row = -1;
        QFormLayout::ItemRole role{};
        form->getWidgetPosition(field, &row, &role);
        // The empty label keeps the message in the field column. A field in row 2 gets its message
        // in row 3, and the rows after it move down by one.
        form->insertRow(row + 1, QString(), message);
    } else if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        box->insertWidget(box->indexOf(field) + 1, message);
    } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, column = 0, rows = 1, columns = 1;
        // The position has to be read before the field leaves the grid. A grid cannot take a row
        // in between, so field and message share a small container that takes over the field's
        // cell and span; the field's parent is that container from then on.
        grid->getItemPosition(grid->indexOf(field), &row, &column, &rows, &columns);
        grid->removeWidget(field);
        auto* cell = new QWidget(owner);
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        stack->addWidget(field);
        stack->addWidget(message);
        grid->addWidget(cell, row, column, rows, columns);
    }
}

}  // namespace

QLabel* make_rule_message(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromLatin1(UI_DANGER)));
    label->hide();
    return label;
}

void show_rule_message(QLabel* label, const std::string& text) {
    label->setText(to_qstring(text));
    label->setVisible(!text.empty());
}

FieldChecks::FieldChecks(QObject* parent) : QObject(parent) {}

void FieldChecks::guard(std::initializer_list<QAbstractButton*> buttons) {
    buttons_.insert(buttons_.end(), buttons.begin(), buttons.end());
    refresh();
}

void FieldChecks::check(QLineEdit* field, FieldRule rule) {
    QWidget* named = field;
    // For an editable drop-down the line edit is an inner part, so the name and the parent of the
    // message come from the drop-down.
    if (auto* box = qobject_cast<QComboBox*>(field->parentWidget())) named = box;
    QLabel* message =
        make_rule_message(named->parentWidget(), named->objectName() + QStringLiteral("_error"));
    place_below(field, message);
    fields_.push_back({field, std::move(rule), message});
    connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Checks at once, so a wrong value already in the field is shown before anything is typed.
    refresh();
}

void FieldChecks::check_form(FormRule rule, QLabel* message) {
    forms_.push_back({std::move(rule), message});
    refresh();
}

bool FieldChecks::refresh() {
    valid_ = true;
    // Does not stop at the first broken rule: each message has to be updated, so two wrong fields
    // show two messages and a corrected one loses its own.
    for (const Checked& checked : fields_) {
        // A locked field is the form's own value (the official mailbox empties them).
        const std::string problem =
            checked.field->isEnabled() ? checked.rule(to_utf8(checked.field->text())) : "";
        show_rule_message(checked.message, problem);
        checked.field->setToolTip(to_qstring(problem));
        if (!problem.empty()) valid_ = false;
    }
    for (const FormChecked& checked : forms_) {
        const std::string problem = checked.rule();
        show_rule_message(checked.message, problem);
        if (!problem.empty()) valid_ = false;
    }
    // Overrides whatever else has set these buttons; a form that wants them disabled for a save
    // uses set_busy().
    for (QAbstractButton* button : buttons_) button->setEnabled(valid_ && !busy_);
    return valid_;
}

void FieldChecks::set_busy(bool busy) {
    busy_ = busy;
    refresh();
}

// The result of the last refresh(), not a new check.
bool FieldChecks::all_valid() const { return valid_; }

QLabel* FieldChecks::message_for(const QLineEdit* field) const {
    for (const Checked& checked : fields_) {
        if (checked.field == field) return checked.message;
    }
    return nullptr;
}

FieldRule when_given(FieldRule rule) {
    return [rule = std::move(rule)](std::string_view text) {
        // Text of blanks only counts as empty and passes. Any other text reaches the rule
        // untrimmed, as it was typed.
        return core::trim(text).empty() ? std::string() : rule(text);
    };
}

void check_line_fields(FieldChecks& checks, const LineFields& fields) {
    const std::pair<QLineEdit*, FieldRule> rules[] = {
        {fields.product_name,
         [](std::string_view text) { return invoice::name_error(text, false, "商品名称"); }},
        {fields.spec,
         [](std::string_view text) { return invoice::name_error(text, false, "规格"); }},
        {fields.unit,
         [](std::string_view text) { return invoice::name_error(text, false, "单位"); }},
        {fields.quantity, [](std::string_view text) { return invoice::quantity_error(text); }},
        {fields.unit_price, [](std::string_view text) { return invoice::unit_price_error(text); }},
        {fields.amount, [](std::string_view text) { return invoice::line_amount_error(text); }},
    };
    for (const auto& [field, rule] : rules) {
        if (field != nullptr) checks.check(field, rule);
    }
}

}  // namespace kestrova::ui
