#pragma once

#include <string>

#include "core/update_decision.h"
#include "update/update_questions.h"

// The small window start-up shows while it reads the configuration and checks for updates.
namespace kestrova::app {

inline constexpr const char* STARTING_MESSAGE = "正在启动客户端...";

class StartupFeedback {
  public:
    virtual ~StartupFeedback() = default;
    virtual void show(const std::string& message = STARTING_MESSAGE) = 0;
    virtual void update(const std::string& message) = 0;
    // The user's yes (true) or no; without a window both answer no.
    virtual bool ask_optional_update(const core::UpdateDecision& decision) = 0;
    virtual bool ask_required_update(const core::UpdateDecision& decision) = 0;
    virtual void show_error(const std::string& title, const std::string& message) = 0;
    virtual void close() = 0;
};

// Titles and texts of the two update questions, shared with the main window.
using update::force_update_support_text;
using update::optional_update_question;
using update::OPTIONAL_UPDATE_TITLE;
using update::required_update_question;
using update::REQUIRED_UPDATE_TITLE;

}  // namespace kestrova::app
