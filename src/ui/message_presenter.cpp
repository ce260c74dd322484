#include "ui/message_presenter.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>

#include "ui/client_style.h"

namespace kestrova::ui {

void MessageBoxPresenter::warning(QWidget* parent, const std::string& title,
                                  const std::string& text) {
    QMessageBox::warning(parent, to_qstring(title), to_qstring(text));
}

void MessageBoxPresenter::error(QWidget* parent, const std::string& title,
                                const std::string& text) {
    QMessageBox::critical(parent, to_qstring(title), to_qstring(text));
}

void MessageBoxPresenter::information(QWidget* parent, const std::string& title,
                                      const std::string& text) {
    QMessageBox::information(parent, to_qstring(title), to_qstring(text));
}

// No event processing here: a queue drain inside a blocking call could replace the very page
// whose button started it.
WaitCursor::WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace kestrova::ui
