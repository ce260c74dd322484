#include "ui/qrcode_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/client_style.h"
#include "ui/logic/style_sheet.h"
#include "ui/settings_widgets.h"
#include "ui/window_memory.h"

namespace kestrova::ui {

namespace {

constexpr int FIELD_CHARS = 34;

template <typename Record>
QComboBox* name_choice(QWidget* owner, const char* name, const std::vector<Record>& records,
                       const std::string& chosen) {
    auto* box = new QComboBox(owner);
    box->setObjectName(QString::fromUtf8(name));
    set_width_in_chars(box, FIELD_CHARS);
    for (const Record& record : records) box->addItem(to_qstring(record.name));
    box->setCurrentText(to_qstring(chosen));
    return box;
}

}  // namespace

QrCodeDialog::QrCodeDialog(std::optional<model::QrCode> existing,
                           const std::vector<model::InvoiceSubject>& subjects,
                           const std::vector<model::Product>& products, SettingsAccess& settings,
                           std::function<void()> on_save, QWidget* parent)
    : QDialog(parent), existing_(std::move(existing)) {
    setWindowTitle(QString::fromUtf8(existing_ ? "编辑二维码" : "新增二维码"));
    setModal(true);
    const QrCodeForm initial = qrcode_form_of(existing_, subjects, products);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    name_ = add_entry_row(this, form, "name", "二维码名称", FIELD_CHARS);
    name_->setText(to_qstring(initial.name));
    subject_ = name_choice(this, "subject", subjects, initial.subject_name);
    form->addRow(form_label(this, "绑定开票主体", false), subject_);
    product_ = name_choice(this, "product", products, initial.product_name);
    form->addRow(form_label(this, "默认商品", false), product_);
    email_blank_ = new QCheckBox(QStringLiteral("允许扫码邮箱留空"), this);
    email_blank_->setChecked(initial.allow_buyer_email_blank);
    form->addRow(QString(), email_blank_);
    layout->addLayout(form);
    layout->addStretch(1);
    save_ = new QPushButton(QStringLiteral("保存"), this);
    set_widget_style(save_, styles::PRIMARY_BUTTON);
    layout->addWidget(save_, 0, Qt::AlignRight);
    connect(save_, &QPushButton::clicked, this, [on_save = std::move(on_save)] { on_save(); });
    bind_window_geometry_persistence(this, settings, "dialog.qrcode", "560x320", 500, 280);
}

QrCodeForm QrCodeDialog::form() const {
    return {entry_text(name_), to_utf8(subject_->currentText()), to_utf8(product_->currentText()),
            email_blank_->isChecked()};
}

void QrCodeDialog::set_busy(bool busy) { save_->setEnabled(!busy); }

}  // namespace kestrova::ui
