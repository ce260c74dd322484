#include "update/update_questions.h"

#include <fmt/format.h>

#include "core/service_urls.h"

namespace kestrova::update {
namespace {

std::string latest_text(const core::UpdateDecision& decision) {
    return decision.latest_version.empty() ? "最新版本" : decision.latest_version;
}

std::string headline(const core::UpdateDecision& decision) {
    if (!decision.message.empty()) return decision.message;
    return fmt::format("发现新版本 {}。", latest_text(decision));
}

std::string versions_block(const core::UpdateDecision& decision) {
    return fmt::format("{}\n\n当前版本：{}\n最新版本：{}\n\n", headline(decision), core::VERSION,
                       latest_text(decision));
}

}  // namespace

std::string force_update_support_text() {
    return fmt::format("若更新失败或需要协助，请到 {} 联系客服，我们会提供帮助。",
                       core::SUPPORT_URL);
}

std::string optional_update_question(const core::UpdateDecision& decision) {
    return versions_block(decision) + "是否立即更新？";
}

std::string required_update_question(const core::UpdateDecision& decision) {
    return versions_block(decision) + "当前客户端必须更新后才能继续使用。\n\n" +
           force_update_support_text();
}

core::UpdateDecision as_forced_repair(core::UpdateDecision decision) {
    decision.available = true;
    decision.required = true;
    decision.force_full_repair = true;
    decision.message = ABNORMAL_REPAIR_MESSAGE;
    return decision;
}

}  // namespace kestrova::update
