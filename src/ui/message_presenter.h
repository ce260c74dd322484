#pragma once

#include <string>

class QWidget;

namespace kestrova::ui {

// The message boxes of the client behind one seam, so that tests read what the user would see.
class MessagePresenter {
  public:
    virtual ~MessagePresenter() = default;
    virtual void warning(QWidget* parent, const std::string& title, const std::string& text) = 0;
    virtual void error(QWidget* parent, const std::string& title, const std::string& text) = 0;
    virtual void information(QWidget* parent, const std::string& title,
                             const std::string& text) = 0;
};

// Standard modal message boxes.
class MessageBoxPresenter final : public MessagePresenter {
  public:
    void warning(QWidget* parent, const std::string& title, const std::string& text) override;
    void error(QWidget* parent, const std::string& title, const std::string& text) override;
    void information(QWidget* parent, const std::string& title, const std::string& text) override;
};

// The wait cursor for as long as a blocking service call on the UI thread runs.
class WaitCursor {
  public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace kestrova::ui
