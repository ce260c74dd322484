#include "ui/support_contact_dialog.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/client_style.h"
#include "ui/logic/dry_run_report.h"
#include "ui/logic/palette.h"
#include "ui/logic/style_sheet.h"

namespace kestrova::ui {

SupportContactDialog::SupportContactDialog(const SupportContact& raw,
                                           const std::optional<QPixmap>& qr_image,
                                           std::function<void(QWidget* dialog)> open_log_folder,
                                           QWidget* main_window,
                                           std::function<void()> start_dry_run)
    : QDialog(main_window) {
    const SupportContact contact = model::normalize_support_contact(raw);
    setWindowTitle(QStringLiteral("联系客服"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 22, 28, 22);
    auto* heading = new QLabel(QStringLiteral("联系客服"), this);
    set_widget_style(heading, styles::TITLE_LABEL);
    layout->addWidget(heading);

    const QFont contact_font = client_font(LOGIN_SUPPORT_CONTACT_FONT_SIZE);
    auto* row = new QHBoxLayout();
    row->setSpacing(28);
    auto* text_column = new QVBoxLayout();
    // A contact value that is empty (not configured, not sent by the service) is not shown.
    const struct {
        const std::string& value;
        const char* label;
        const char* name;
    } rows[] = {{contact.qq, "客服QQ：", "support_qq"},
                {contact.wechat, "微信号 ：", "support_wechat"}};
    bool first_row = true;
    for (const auto& row_text : rows) {
        if (row_text.value.empty()) continue;
        if (!first_row) text_column->addSpacing(12);
        first_row = false;
        auto* label = new QLabel(to_qstring(row_text.label + row_text.value), this);
        label->setObjectName(QString::fromLatin1(row_text.name));
        label->setFont(contact_font);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text_column->addWidget(label);
    }
    if (!contact.note.empty()) {
        text_column->addSpacing(18);
        auto* note = new QLabel(to_qstring(contact.note), this);
        note->setObjectName(QStringLiteral("support_note"));
        note->setFont(contact_font);
        note->setWordWrap(true);
        note->setMaximumWidth(560);
        text_column->addWidget(note);
    }
    text_column->addStretch(1);
    row->addLayout(text_column);
    if (qr_image) {
        auto* qr_column = new QVBoxLayout();
        auto* caption = new QLabel(QStringLiteral("微信扫一扫"), this);
        caption->setAlignment(Qt::AlignHCenter);
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("support_qr"));
        image->setPixmap(*qr_image);
        qr_column->addWidget(caption);
        qr_column->addSpacing(10);
        qr_column->addWidget(image);
        row->addLayout(qr_column);
    }
    layout->addLayout(row);

    auto* buttons = new QHBoxLayout();
    auto* logs = new QPushButton(QStringLiteral("打开日志文件夹"), this);
    logs->setObjectName(QStringLiteral("open_log_folder"));
    logs->setAutoDefault(false);
    set_widget_style(logs, styles::SECONDARY_BUTTON);
    connect(logs, &QPushButton::clicked, this, [this, open = std::move(open_log_folder)] {
        if (open) {
            open(this);
        }
    });
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    set_widget_style(ok, styles::PRIMARY_BUTTON);
    ok->setDefault(true);
    ok->setFocus();
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(logs);
    if (start_dry_run) {
        auto* dry_run = new QPushButton(QString::fromUtf8(DRY_RUN_BUTTON), this);
        dry_run->setObjectName(QStringLiteral("support_dry_run"));
        dry_run->setAutoDefault(false);
        dry_run->setToolTip(QString::fromUtf8(DRY_RUN_TOOLTIP));
        set_widget_style(dry_run, styles::SECONDARY_BUTTON);
        connect(dry_run, &QPushButton::clicked, this, [this, start = std::move(start_dry_run)] {
            accept();
            start();
        });
        buttons->addWidget(dry_run);
    }
    buttons->addStretch(1);
    buttons->addWidget(ok);
    layout->addLayout(buttons);

    const QSize hint = sizeHint();
    const int width = std::clamp(hint.width() + 24, 620, 780);
    const int height = std::clamp(hint.height() + 20, 300, 560);
    setFixedSize(width, height);
    if (main_window != nullptr) {
        const QRect area = main_window->frameGeometry();
        move(area.x() + std::max(0, (area.width() - width) / 2),
             area.y() + std::max(0, (area.height() - height) / 2));
    }
}

}  // namespace kestrova::ui
