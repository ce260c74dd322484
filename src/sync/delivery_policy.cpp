#include "sync/delivery_policy.h"

#include <algorithm>

#include <fmt/format.h>

namespace kestrova::sync {

std::chrono::seconds retry_delay(int attempts) {
    std::chrono::seconds delay = FIRST_RETRY_DELAY;
    for (int doubling = 1; doubling < attempts && delay < LONGEST_RETRY_DELAY; ++doubling) {
        delay *= 2;
    }
    return std::min(delay, LONGEST_RETRY_DELAY);
}

OwnMailboxVerdict judge_own_mailbox_failure(const mail::MailAttempt& attempt,
                                            std::optional<core::TimePoint> failing_since,
                                            core::TimePoint now) {
    using Outcome = mail::MailAttempt::Outcome;
    if (attempt.outcome == Outcome::refused) return {true, attempt.text};
    switch (attempt.kind) {
        case mail::SmtpFailureKind::authentication:
            return {true, "邮箱认证失败，请检查邮箱和授权码（" + attempt.text + "）"};
        case mail::SmtpFailureKind::protocol:
            if (!attempt.text.empty() && attempt.text.front() == '5') {
                return {true, "邮件服务器拒收：" + attempt.text};
            }
            break;
        case mail::SmtpFailureKind::other:
            break;
    }
    if (failing_since && now - *failing_since >= OWN_MAILBOX_UNREACHABLE_LIMIT) {
        return {true, fmt::format("邮件服务器已连续 {} 小时无法送达：{}",
                                  OWN_MAILBOX_UNREACHABLE_LIMIT.count(), attempt.text)};
    }
    return {false, {}};
}

}  // namespace kestrova::sync
