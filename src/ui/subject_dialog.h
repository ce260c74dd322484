#pragma once

#include <functional>
#include <optional>

#include <QDialog>

#include "model/invoice_subject.h"
#include "ui/logic/subject_settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kestrova::ui {

class FieldChecks;

class SettingsAccess;

// "新增开票主体" / "编辑开票主体": the subject's fields, the province among those of the region map
// with its tax site's address, and the preset box that locks the bank fields. "保存" hands the
// form to the page, which validates and saves it.
class SubjectDialog final : public QDialog {
  public:
    SubjectDialog(std::optional<model::InvoiceSubject> existing, const RegionMap& regions,
                  SettingsAccess& settings, std::function<void()> on_save,
                  QWidget* parent = nullptr);

    const std::optional<model::InvoiceSubject>& existing() const { return existing_; }
    SubjectForm form() const;
    // While a save is at the service the dialog takes no second one.
    void set_busy(bool busy);

    QLineEdit* field(const char* name) const;
    QComboBox* province_box() const { return province_; }
    QLineEdit* tax_url_field() const { return tax_url_; }
    QCheckBox* preset_box() const { return preset_; }
    QPushButton* save_button() const { return save_; }

  private:
    void show_tax_url();
    void lock_bank_fields();

    std::optional<model::InvoiceSubject> existing_;
    const RegionMap& regions_;
    QComboBox* province_;
    QLineEdit* tax_url_;
    QCheckBox* preset_;
    QPushButton* save_;
    FieldChecks* checks_ = nullptr;
};

}  // namespace kestrova::ui
