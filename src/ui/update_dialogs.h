#pragma once

#include <string>

#include <QString>
#include <QWidget>

#include "ui/message_presenter.h"

class QCloseEvent;
class QLabel;

// The dialogs of the in-app update flow.
namespace kestrova::ui {

// The client's message boxes and the update's yes/no questions behind one seam, so that tests
// answer the questions and read the texts.
class UpdateDialogs : public MessagePresenter {
  public:
    // True for yes.
    virtual bool ask(QWidget* parent, const std::string& title, const std::string& text) = 0;
};

class MessageBoxUpdateDialogs final : public UpdateDialogs {
  public:
    bool ask(QWidget* parent, const std::string& title, const std::string& text) override;

  protected:
    void show_message(MessageBoxKind kind, QWidget* parent, const std::string& title,
                      const MerchantMessage& message) override {
        show_message_box(kind, parent, title, message);
    }
};

// "准备更新": a small window above the main window while the update is prepared. Its close
// button does nothing; the flow closes it.
class UpdateProgressDialog final : public QWidget {
  public:
    UpdateProgressDialog(QWidget* main_window, const std::string& title,
                         const std::string& message);

    // Shows the text and raises the window again.
    void set_message(const std::string& message);
    QString message() const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QLabel* message_;
};

}  // namespace kestrova::ui
