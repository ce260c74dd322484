#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace kestrova::ui {

// The message of the rule a text breaks, empty when it may be saved (the invoice value rules).
using FieldRule = std::function<std::string(std::string_view)>;
// The message of a rule over the whole form, empty when it holds.
using FormRule = std::function<std::string()>;

// Binds value rules to a form: each checked field gets a red message right below it, every
// change checks again, and the form's save buttons stay disabled while any rule fails. Nothing
// typed is changed. The object lives as a child of the form.
class FieldChecks final : public QObject {
  public:
    explicit FieldChecks(QObject* parent);

    // The buttons that may only be pressed while every rule holds.
    void guard(std::initializer_list<QAbstractButton*> buttons);
    // A field and its rule, checked while it is enabled; the message label goes into the field's
    // layout just below it and is named after the field with "_error".
    void check(QLineEdit* field, FieldRule rule);
    // A rule over the whole form, shown in `message` (which the form places itself).
    void check_form(FormRule rule, QLabel* message);

    // Checks everything again, after the form changed what it shows.
    bool refresh();
    bool all_valid() const;
    // While busy (a save under way) the guarded buttons stay disabled whatever the rules say.
    void set_busy(bool busy);

    // The message label of a checked field, or nullptr.
    QLabel* message_for(const QLineEdit* field) const;

  private:
    struct Checked {
        QLineEdit* field;
        FieldRule rule;
        QLabel* message;
    };
    struct FormChecked {
        FormRule rule;
        QLabel* message;
    };

    std::vector<Checked> fields_;
    std::vector<FormChecked> forms_;
    std::vector<QAbstractButton*> buttons_;
    bool valid_ = true;
    bool busy_ = false;
};

// The rule for a field that may stay empty.
FieldRule when_given(FieldRule rule);

// The fields of one invoice line; a field that the editor does not have stays nullptr.
struct LineFields {
    QLineEdit* product_name = nullptr;
    QLineEdit* spec = nullptr;
    QLineEdit* unit = nullptr;
    QLineEdit* quantity = nullptr;
    QLineEdit* unit_price = nullptr;
    QLineEdit* amount = nullptr;
};
// The line rules every item editor shares: product name, spec and unit not too long (a line
// without a name is the editor's own decision), quantity, unit price and amount by their value
// rules.
void check_line_fields(FieldChecks& checks, const LineFields& fields);

// A red message label for a rule's text, hidden while empty.
QLabel* make_rule_message(QWidget* parent, const QString& name);
// Shows the text in the label, hiding it when empty.
void show_rule_message(QLabel* label, const std::string& text);

}  // namespace kestrova::ui
