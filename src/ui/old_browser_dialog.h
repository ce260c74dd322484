#pragma once

#include <string>

#include <QDialog>

class QPushButton;

namespace kestrova::ui {

// "浏览器版本较老": the preflight's message and the choice between "强制尝试" and "退出自动开票".
// Closing the window counts as "退出自动开票".
class OldBrowserDialog final : public QDialog {
  public:
    static constexpr int WIDTH = 480;
    static constexpr int HEIGHT = 180;
    static constexpr int MESSAGE_WRAP = 420;

    OldBrowserDialog(const std::string& message, QWidget* parent);

    // Shows it modally over the parent; true for "强制尝试".
    static bool ask(QWidget* parent, const std::string& message);

    QPushButton* force_button() const { return force_; }
    QPushButton* exit_button() const { return exit_; }

  private:
    QPushButton* force_;
    QPushButton* exit_;
};

}  // namespace kestrova::ui
