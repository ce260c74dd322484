#pragma once

#include <string>

#include "ui/logic/merchant_errors.h"

class QWidget;

namespace kestrova::ui {

enum class MessageBoxKind { warning, error, information };

// The word tests and logs use for a kind: "warning", "error" or "information".
const char* message_box_kind_name(MessageBoxKind kind);

// The message boxes of the client behind one seam, so that tests read what the user would see.
// Every text passes merchant_message first: a technical failure is shown in Chinese, with the
// original as the details.
class MessagePresenter {
  public:
    virtual ~MessagePresenter() = default;
    void warning(QWidget* parent, const std::string& title, const std::string& text);
    void error(QWidget* parent, const std::string& title, const std::string& text);
    void information(QWidget* parent, const std::string& title, const std::string& text);

  protected:
    virtual void show_message(MessageBoxKind kind, QWidget* parent, const std::string& title,
                              const MerchantMessage& message) = 0;
};

// A standard modal message box; the technical text, when there is one, under "显示详细信息".
void show_message_box(MessageBoxKind kind, QWidget* parent, const std::string& title,
                      const MerchantMessage& message);

// Standard modal message boxes.
class MessageBoxPresenter final : public MessagePresenter {
  protected:
    void show_message(MessageBoxKind kind, QWidget* parent, const std::string& title,
                      const MerchantMessage& message) override {
        show_message_box(kind, parent, title, message);
    }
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
