#include "ui/update_dialogs.h"

#include <algorithm>

#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include "ui/client_style.h"

namespace kestrova::ui {
namespace {

constexpr int DIALOG_WIDTH = 400;
constexpr int DIALOG_HEIGHT = 150;
constexpr int MESSAGE_WIDTH = 340;

}  // namespace

bool MessageBoxUpdateDialogs::ask(QWidget* parent, const std::string& title,
                                  const std::string& text) {
    return QMessageBox::question(parent, to_qstring(title), to_qstring(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

UpdateProgressDialog::UpdateProgressDialog(QWidget* main_window, const std::string& title,
                                           const std::string& message)
    : QWidget(main_window, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                               Qt::CustomizeWindowHint) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(to_qstring(title));
    setFixedSize(DIALOG_WIDTH, DIALOG_HEIGHT);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(10);
    auto* heading = new QLabel(to_qstring(title), this);
    heading->setFont(client_font(11, true));
    layout->addWidget(heading);
    message_ = new QLabel(to_qstring(message), this);
    message_->setFont(client_font(10));
    message_->setWordWrap(true);
    message_->setMaximumWidth(MESSAGE_WIDTH);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(message_);
    layout->addStretch(1);
    if (main_window != nullptr) {
        const QRect frame = main_window->frameGeometry();
        move(std::max(0, frame.x() + (frame.width() - DIALOG_WIDTH) / 2),
             std::max(0, frame.y() + (frame.height() - DIALOG_HEIGHT) / 2));
    }
    show();
    raise();
    activateWindow();
}

void UpdateProgressDialog::set_message(const std::string& message) {
    message_->setText(to_qstring(message));
    raise();
}

QString UpdateProgressDialog::message() const { return message_->text(); }

void UpdateProgressDialog::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace kestrova::ui
