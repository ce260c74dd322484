#pragma once

#include <optional>
#include <string>

#include "issuing/run_events.h"

// The warning the tasks section shows when a run ends early.
namespace kestrova::issuing {

inline constexpr const char* BANK_CHECK_TITLE = "银行信息不完整";
inline constexpr const char* QUOTA_TITLE = "官方邮件代发额度不足";
inline constexpr const char* LOGIN_EXPIRED_TITLE = "税局登录已失效";
inline constexpr const char* BROWSER_CLOSED_TITLE = "税局浏览器已关闭";
inline constexpr const char* BROWSER_NOT_CONNECTED_TITLE = "无法连接税局浏览器";

struct RunNotice {
    std::string title;
    std::string text;
};

// The notice for the way the run ended; nothing for a run that went its way (completed, nothing
// to do, stopped) or that ended on the merchant's own answer.
std::optional<RunNotice> run_end_notice(const RunOutcome& outcome);

}  // namespace kestrova::issuing
