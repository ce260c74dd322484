#pragma once

#include <string>

#include "core/update_decision.h"

// The texts with which both the start-up window and the main window ask about an update, and the
// decisions for an installation whose files were found altered.
namespace kestrova::update {

inline constexpr const char* OPTIONAL_UPDATE_TITLE = "发现新版本";
inline constexpr const char* REQUIRED_UPDATE_TITLE = "必须更新客户端";
inline constexpr const char* ABNORMAL_UNREACHABLE_MESSAGE =
    "检测到客户端文件存在异常变动，但暂时无法获取更新信息。";
inline constexpr const char* ABNORMAL_REPAIR_MESSAGE =
    "检测到客户端文件存在异常变动，为保证开票和数据安全，必须重新更新客户端后才能继续使用。";

// "若更新失败或需要协助，请到 {SUPPORT_URL} 联系客服，我们会提供帮助。"
std::string force_update_support_text();

// The decision's message (or "发现新版本 {latest}。"), an empty line, the current and the latest
// version, an empty line, and the question.
std::string optional_update_question(const core::UpdateDecision& decision);
std::string required_update_question(const core::UpdateDecision& decision);

// The decision made a forced full repair of an altered installation.
core::UpdateDecision as_forced_repair(core::UpdateDecision decision);

// The forced repair when the service cannot be asked: from the update addresses saved last.
template <class Settings>
core::UpdateDecision forced_repair_from_saved_addresses(const Settings& settings);

// Saves the decision's update addresses that are not empty, for a repair without the service.
template <class Settings>
void remember_update_addresses(Settings& settings, const core::UpdateDecision& decision);

}  // namespace kestrova::update

#include "update/update_questions_impl.h"
