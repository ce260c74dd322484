#include "ui/old_browser_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/client_style.h"
#include "ui/logic/style_sheet.h"
#include "ui/window_memory.h"

namespace kestrova::ui {

OldBrowserDialog::OldBrowserDialog(const std::string& message, QWidget* parent)
    : QDialog(parent),
      force_(new QPushButton(QStringLiteral("强制尝试"), this)),
      exit_(new QPushButton(QStringLiteral("退出自动开票"), this)) {
    setWindowTitle(QStringLiteral("浏览器版本较老"));
    setModal(true);
    setFixedSize(WIDTH, HEIGHT);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(to_qstring(message), this);
    text->setObjectName(QStringLiteral("old_browser_message"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setFixedWidth(MESSAGE_WRAP);
    layout->addWidget(text, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    force_->setObjectName(QStringLiteral("force_try"));
    exit_->setObjectName(QStringLiteral("exit_auto_invoice"));
    set_widget_style(force_, styles::PRIMARY_BUTTON);
    buttons->addWidget(exit_);
    buttons->addWidget(force_);
    layout->addLayout(buttons);
    connect(force_, &QPushButton::clicked, this, &QDialog::accept);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);
}

bool OldBrowserDialog::ask(QWidget* parent, const std::string& message) {
    OldBrowserDialog dialog(message, parent);
    QWidget* over = parent != nullptr ? parent->window() : nullptr;
    center_window_on_parent(&dialog, over, WIDTH, HEIGHT);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace kestrova::ui
