#pragma once

#include <string>

#include "core/update_decision.h"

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

// "若更新失败或需要协助，请到 {SUPPORT_URL} 联系客服，我们会提供帮助。"
std::string force_update_support_text();

// Titles and texts of the two update questions.
inline constexpr const char* OPTIONAL_UPDATE_TITLE = "发现新版本";
inline constexpr const char* REQUIRED_UPDATE_TITLE = "必须更新客户端";
std::string optional_update_question(const core::UpdateDecision& decision);
std::string required_update_question(const core::UpdateDecision& decision);

}  // namespace kestrova::app
