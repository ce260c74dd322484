#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/clock.h"
#include "mail/smtp_sender.h"

// When a failed delivery is tried again, and when the own mailbox has refused for good.
namespace kestrova::sync {

// A mail server that cannot be reached for this long counts as refusing for good.
inline constexpr std::chrono::hours OWN_MAILBOX_UNREACHABLE_LIMIT{12};
// The pause after the first failed attempt; it doubles with each further one up to the longest.
inline constexpr std::chrono::seconds FIRST_RETRY_DELAY{60};
inline constexpr std::chrono::seconds LONGEST_RETRY_DELAY{std::chrono::minutes(30)};

// The pause after the given number of attempts (1 after the first): 60, 120, 240 seconds ...,
// at most LONGEST_RETRY_DELAY.
std::chrono::seconds retry_delay(int attempts);

// A failed own-mailbox attempt, judged: final (with the merchant's reason) or to be retried.
struct OwnMailboxVerdict {
    bool final = false;
    std::string reason;
};

// Final: a refused login (535), a refused recipient or message (any 5xx reply), a delivery that
// cannot start (no server configured, no PDF, an address without "@"), and a server that has
// failed every attempt since failing_since for OWN_MAILBOX_UNREACHABLE_LIMIT. Everything else
// (4xx replies, connection and TLS failures, time-outs) is retried.
OwnMailboxVerdict judge_own_mailbox_failure(const mail::MailAttempt& attempt,
                                            std::optional<core::TimePoint> failing_since,
                                            core::TimePoint now);

}  // namespace kestrova::sync
