#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "api/merchant_client_api.h"
#include "core/clock.h"

// The AI recognition of manual entry: one job at the service for a pasted text, polled until it
// is final or the polls run out.
namespace kestrova::ui {

inline constexpr int AI_JOB_MAX_POLLS = 60;
inline constexpr std::chrono::milliseconds AI_JOB_POLL_PAUSE{1000};
inline constexpr const char* AI_JOB_TIMEOUT_MESSAGE = "AI识别超时，请稍后查看或重试";

struct AiRecognitionOutcome {
    enum class Kind { succeeded, failed, stopped };
    Kind kind = Kind::failed;
    std::string job_id;
    nlohmann::json result = nlohmann::json::object();  // as the service sent it
    std::string message;                               // why it failed; may be empty
};

// Creates the job (its quota goes to on_quota) and polls it up to AI_JOB_MAX_POLLS times, pausing
// AI_JOB_POLL_PAUSE on the clock after every poll that is not final. "succeeded" answers its
// result; "busy" and "failed" fail with the job's error message, else "AI识别失败"; polls that
// run out fail with AI_JOB_TIMEOUT_MESSAGE; a service error fails with its text. A stop request
// ends the wait at once. Blocking; never throws.
AiRecognitionOutcome run_ai_recognition(const api::MerchantClientApi& api,
                                        const std::string& raw_text, core::Clock& clock,
                                        std::stop_token stop,
                                        const std::function<void(const api::AiPolicy&)>& on_quota);

// The error box text of a failed recognition: the message, or "AI识别失败，请稍后再试。".
std::string ai_failure_box_text(const std::string& message);

}  // namespace kestrova::ui
