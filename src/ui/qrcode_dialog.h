#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDialog>

#include "model/invoice_subject.h"
#include "model/product.h"
#include "model/qr_code.h"
#include "ui/logic/catalog_settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kestrova::ui {

class SettingsAccess;

// "新增二维码" / "编辑二维码": the code's name, the subject and default product it binds (among
// the cached ones) and whether buyers may leave the e-mail empty.
class QrCodeDialog final : public QDialog {
  public:
    QrCodeDialog(std::optional<model::QrCode> existing,
                 const std::vector<model::InvoiceSubject>& subjects,
                 const std::vector<model::Product>& products, SettingsAccess& settings,
                 std::function<void()> on_save, QWidget* parent = nullptr);

    const std::optional<model::QrCode>& existing() const { return existing_; }
    QrCodeForm form() const;
    void set_busy(bool busy);

    QLineEdit* name_field() const { return name_; }
    QComboBox* subject_box() const { return subject_; }
    QComboBox* product_box() const { return product_; }
    QCheckBox* email_blank_box() const { return email_blank_; }
    QPushButton* save_button() const { return save_; }

  private:
    std::optional<model::QrCode> existing_;
    QLineEdit* name_;
    QComboBox* subject_;
    QComboBox* product_;
    QCheckBox* email_blank_;
    QPushButton* save_;
};

}  // namespace kestrova::ui
