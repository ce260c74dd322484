#include "ui/message_presenter.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>

#include <spdlog/spdlog.h>

#include "ui/client_style.h"

namespace kestrova::ui {

const char* message_box_kind_name(MessageBoxKind kind) {
    switch (kind) {
        case MessageBoxKind::warning:
            return "warning";
        case MessageBoxKind::error:
            return "error";
        case MessageBoxKind::information:
            break;
    }
    return "information";
}

void MessagePresenter::warning(QWidget* parent, const std::string& title, const std::string& text) {
    show_message(MessageBoxKind::warning, parent, title, merchant_message(text));
}

void MessagePresenter::error(QWidget* parent, const std::string& title, const std::string& text) {
    show_message(MessageBoxKind::error, parent, title, merchant_message(text));
}

void MessagePresenter::information(QWidget* parent, const std::string& title,
                                   const std::string& text) {
    show_message(MessageBoxKind::information, parent, title, merchant_message(text));
}

void show_message_box(MessageBoxKind kind, QWidget* parent, const std::string& title,
                      const MerchantMessage& message) {
    if (!message.detail.empty()) {
        spdlog::info("{} box \"{}\" shows \"{}\" for: {}", message_box_kind_name(kind), title,
                     message.text, message.detail);
    }
    const QMessageBox::Icon icon = kind == MessageBoxKind::warning ? QMessageBox::Warning
                                   : kind == MessageBoxKind::error ? QMessageBox::Critical
                                                                   : QMessageBox::Information;
    QMessageBox box(icon, to_qstring(title), to_qstring(message.text), QMessageBox::Ok, parent);
    if (!message.detail.empty()) box.setDetailedText(to_qstring(message.detail));
    box.exec();
}

// No event processing here: a queue drain inside a blocking call could replace the very page
// whose button started it.
WaitCursor::WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace kestrova::ui
