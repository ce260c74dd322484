#include "ui/logic/ai_recognition.h"

#include <exception>

#include <spdlog/spdlog.h>

#include "core/text.h"

namespace kestrova::ui {

AiRecognitionOutcome run_ai_recognition(const api::MerchantClientApi& api,
                                        const std::string& raw_text, core::Clock& clock,
                                        std::stop_token stop,
                                        const std::function<void(const api::AiPolicy&)>& on_quota) {
    AiRecognitionOutcome outcome;
    try {
        const api::AiJobCreated created = api.manual_entry_ai_job_create(raw_text);
        outcome.job_id = created.job_id;
        if (on_quota) on_quota(created.ai_policy);
        for (int poll = 1; poll <= AI_JOB_MAX_POLLS; ++poll) {
            if (stop.stop_requested()) {
                outcome.kind = AiRecognitionOutcome::Kind::stopped;
                return outcome;
            }
            api::AiJob job = api.manual_entry_ai_job_detail(created.job_id);
            const std::string status = core::trim(job.status);
            if (status == "succeeded") {
                outcome.kind = AiRecognitionOutcome::Kind::succeeded;
                outcome.result = std::move(job.result);
                return outcome;
            }
            if (status == "busy" || status == "failed") {
                outcome.message =
                    core::trim(job.error_message).empty() ? "AI识别失败" : job.error_message;
                return outcome;
            }
            if (poll < AI_JOB_MAX_POLLS &&
                !clock.sleep_for_unless_stopped(AI_JOB_POLL_PAUSE, stop)) {
                outcome.kind = AiRecognitionOutcome::Kind::stopped;
                return outcome;
            }
        }
        spdlog::warn("AI job {} still not final after {} polls", created.job_id, AI_JOB_MAX_POLLS);
        outcome.message = AI_JOB_TIMEOUT_MESSAGE;
    } catch (const std::exception& error) {
        if (stop.stop_requested()) {
            outcome.kind = AiRecognitionOutcome::Kind::stopped;
            return outcome;
        }
        spdlog::warn("AI recognition failed: {}", error.what());
        outcome.message = error.what();
    }
    return outcome;
}

std::string ai_failure_box_text(const std::string& message) {
    return core::trim(message).empty() ? "AI识别失败，请稍后再试。" : message;
}

}  // namespace kestrova::ui
