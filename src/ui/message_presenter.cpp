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

WaitCursor::WaitCursor() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // The call that follows blocks the event loop; let the cursor change reach the screen first.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace kestrova::ui
