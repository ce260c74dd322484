#include "ui/subject_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "invoice/value_rules.h"
#include "ui/client_style.h"
#include "ui/field_checks.h"
#include "ui/logic/style_sheet.h"
#include "ui/settings_widgets.h"
#include "ui/window_memory.h"

namespace kestrova::ui {

namespace {

constexpr int FIELD_CHARS = 40;

}  // namespace

SubjectDialog::SubjectDialog(std::optional<model::InvoiceSubject> existing,
                             const RegionMap& regions, SettingsAccess& settings,
                             std::function<void()> on_save, QWidget* parent)
    : QDialog(parent), existing_(std::move(existing)), regions_(regions) {
    setWindowTitle(QString::fromUtf8(existing_ ? "编辑开票主体" : "新增开票主体"));
    setModal(true);
    const SubjectForm initial = subject_form_of(existing_);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    add_entry_row(this, form, "name", "主体名称", FIELD_CHARS, false, true)
        ->setText(to_qstring(initial.name));

    province_ = new QComboBox(this);
    province_->setObjectName(QStringLiteral("province"));
    set_width_in_chars(province_, FIELD_CHARS);
    for (const std::string& province : province_choices(regions_)) {
        province_->addItem(to_qstring(province));
    }
    // Only provinces of the map can be chosen; a stored one outside it is not offered.
    province_->setCurrentIndex(province_->findText(to_qstring(initial.province)));
    form->addRow(form_label(this, "省份", true), province_);

    tax_url_ = new QLineEdit(this);
    tax_url_->setObjectName(QStringLiteral("tax_url"));
    tax_url_->setReadOnly(true);
    set_width_in_chars(tax_url_, FIELD_CHARS);
    form->addRow(form_label(this, "税务局地址", false), tax_url_);

    preset_ = new QCheckBox(QStringLiteral("如果税务局已预留 银行/账号 信息 请勾选"), this);
    preset_->setObjectName(QStringLiteral("bank_info_preset"));
    preset_->setChecked(initial.bank_info_preset);
    form->addRow(QString(), preset_);

    add_entry_row(this, form, "bank_name", "开户银行", FIELD_CHARS)
        ->setText(to_qstring(initial.bank_name));
    add_entry_row(this, form, "bank_account", "银行账号", FIELD_CHARS)
        ->setText(to_qstring(initial.bank_account));
    add_entry_row(this, form, "tax_id", "税号", FIELD_CHARS)->setText(to_qstring(initial.tax_id));
    add_entry_row(this, form, "contact_name", "联系人", FIELD_CHARS)
        ->setText(to_qstring(initial.contact_name));
    add_entry_row(this, form, "contact_phone", "电话", FIELD_CHARS)
        ->setText(to_qstring(initial.contact_phone));
    layout->addLayout(form);

    auto* note =
        new QLabel(QStringLiteral("已保存的银行/账号信息会保留，仅自动开票时跳过填写。"), this);
    set_widget_style(note, styles::MUTED_LABEL);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);
    save_ = new QPushButton(QStringLiteral("保存"), this);
    set_widget_style(save_, styles::PRIMARY_BUTTON);
    layout->addWidget(save_, 0, Qt::AlignRight);

    connect(province_, &QComboBox::currentIndexChanged, this, [this] { show_tax_url(); });
    connect(preset_, &QCheckBox::toggled, this, [this] { lock_bank_fields(); });
    connect(save_, &QPushButton::clicked, this, [on_save = std::move(on_save)] { on_save(); });
    show_tax_url();
    lock_bank_fields();
    checks_ = new FieldChecks(this);
    checks_->check(field("name"), [](std::string_view text) {
        return invoice::name_error(text, false, "主体名称");
    });
    checks_->check(field("tax_id"), [](std::string_view text) {
        return invoice::tax_id_error(text, false, "税号");
    });
    checks_->guard({save_});
    bind_window_geometry_persistence(this, settings, "dialog.subject", "560x420", 520, 360);
}

QLineEdit* SubjectDialog::field(const char* name) const {
    return findChild<QLineEdit*>(QString::fromUtf8(name));
}

SubjectForm SubjectDialog::form() const {
    return {entry_text(field("name")),          to_utf8(province_->currentText()),
            entry_text(field("bank_name")),     entry_text(field("bank_account")),
            entry_text(field("tax_id")),        entry_text(field("contact_name")),
            entry_text(field("contact_phone")), preset_->isChecked()};
}

void SubjectDialog::set_busy(bool busy) { checks_->set_busy(busy); }

void SubjectDialog::show_tax_url() {
    tax_url_->setText(to_qstring(region_tax_url(regions_, to_utf8(province_->currentText()))));
}

void SubjectDialog::lock_bank_fields() {
    const bool editable = !preset_->isChecked();
    field("bank_name")->setEnabled(editable);
    field("bank_account")->setEnabled(editable);
}

}  // namespace kestrova::ui
