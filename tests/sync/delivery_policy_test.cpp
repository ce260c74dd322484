#include "sync/delivery_policy.h"

#include <gtest/gtest.h>

namespace kestrova::sync {
namespace {

using namespace std::chrono_literals;
using mail::MailAttempt;
using mail::SmtpFailureKind;

TEST(DeliveryPolicy, ThePauseDoublesFromAMinuteUpToHalfAnHour) {
    const std::vector<std::pair<int, std::chrono::seconds>> cases{
        {0, 60s}, {1, 60s}, {2, 120s}, {3, 240s}, {5, 960s}, {6, 1800s}, {40, 1800s}};
    for (const auto& [attempts, delay] : cases) EXPECT_EQ(retry_delay(attempts), delay) << attempts;
}

TEST(DeliveryPolicy, RefusalsForGoodAreFinalAndPassingTroubleIsRetried) {
    const core::TimePoint now = std::chrono::sys_days{std::chrono::year{2026} / 7 / 1};
    struct Case {
        MailAttempt attempt;
        std::optional<core::TimePoint> failing_since;
        bool final;
        std::string reason_part;
    };
    const std::vector<Case> cases{
        {{MailAttempt::Outcome::failed, SmtpFailureKind::authentication, "535 auth failed"},
         {},
         true,
         "邮箱认证失败"},
        {{MailAttempt::Outcome::failed, SmtpFailureKind::protocol, "550 5.1.1 no such user"},
         {},
         true,
         "邮件服务器拒收：550"},
        {{MailAttempt::Outcome::refused, SmtpFailureKind::other, "SMTP 服务器未配置"},
         {},
         true,
         "SMTP 服务器未配置"},
        {{MailAttempt::Outcome::failed, SmtpFailureKind::protocol, "451 try later"},
         now - 1h,
         false,
         ""},
        {{MailAttempt::Outcome::failed, SmtpFailureKind::other, "Couldn't connect to server"},
         now - (OWN_MAILBOX_UNREACHABLE_LIMIT - 1min),
         false,
         ""},
        {{MailAttempt::Outcome::failed, SmtpFailureKind::other, "Couldn't connect to server"},
         now - OWN_MAILBOX_UNREACHABLE_LIMIT,
         true,
         "已连续 12 小时无法送达"},
        {{MailAttempt::Outcome::failed, SmtpFailureKind::other, "Timeout"}, {}, false, ""},
    };
    for (const Case& c : cases) {
        const OwnMailboxVerdict verdict =
            judge_own_mailbox_failure(c.attempt, c.failing_since, now);
        EXPECT_EQ(verdict.final, c.final) << c.attempt.text;
        EXPECT_NE(verdict.reason.find(c.reason_part), std::string::npos)
            << c.attempt.text << " -> " << verdict.reason;
    }
}

}  // namespace
}  // namespace kestrova::sync
