#pragma once

#include <memory>

#include "app/startup_feedback.h"

class QWidget;
class QLabel;

namespace kestrova::app {

// The start-up window: 360 x 126, centred, above other windows, redrawn at once after every
// status change (start-up has no event loop of its own).
class QtStartupFeedback final : public StartupFeedback {
  public:
    explicit QtStartupFeedback(bool enabled = true);
    ~QtStartupFeedback() override;

    void show(const std::string& message = STARTING_MESSAGE) override;
    void update(const std::string& message) override;
    bool ask_optional_update(const core::UpdateDecision& decision) override;
    bool ask_required_update(const core::UpdateDecision& decision) override;
    void show_error(const std::string& title, const std::string& message) override;
    void close() override;

    bool window_shown() const { return window_ != nullptr; }
    std::string status_text() const;

  private:
    bool ask(const char* title, const std::string& text);

    bool enabled_;
    std::unique_ptr<QWidget> window_;
    QLabel* status_ = nullptr;
};

// The warning a second start shows before anything else; printed when there is no display.
void show_already_running_message();

}  // namespace kestrova::app
