#include "sync/sync_passes.h"

#include <array>

#include <spdlog/spdlog.h>

#include "sync/account_uploads.h"
#include "sync/announcement_sync.h"
#include "sync/official_email.h"
#include "sync/official_upload.h"
#include "sync/request_sync.h"
#include "sync/result_upload.h"
#include "sync/task_sync.h"

namespace kestrova::sync {
namespace {

struct Step {
    std::string_view name;
    void (*run)(const StepContext&);
    bool periodic_only;
};

constexpr std::array STEPS{
    Step{"sync_queued_approvals", sync_queued_approvals, false},
    Step{"sync_task_results", sync_task_results, false},
    Step{"process_official_pdf_uploads", process_official_pdf_uploads, false},
    Step{"sync_official_email_quota", sync_official_email_quota, false},
    Step{"refresh_pending_direct", refresh_pending_direct, false},
    Step{"sync_task_events", sync_task_events, false},
    Step{"pull_waiting_tasks", pull_waiting_tasks, false},
    Step{"sync_subject_updates", sync_subject_updates, true},
    Step{"sync_email_config", sync_email_config, true},
    Step{"sync_sidebar_announcements", sync_sidebar_announcements, false},
};

}  // namespace

void run_contained(std::string_view name, const StepContext& context,
                   const std::function<void()>& step) {
    try {
        step();
    } catch (const store::StoreError& failure) {
        spdlog::error("sync step {} failed: {}", name, failure.what());
        context.queue.post(UiMessageKind::error, std::string(failure.what()));
    } catch (const std::exception& failure) {
        spdlog::error("sync step {} failed: {}", name, failure.what());
    }
}

void run_sync_pass(const StepContext& context, PassKind kind) {
    for (const Step& step : STEPS) {
        if (context.stopped()) return;
        if (step.periodic_only && kind != PassKind::periodic) continue;
        run_contained(step.name, context, [&] { step.run(context); });
    }
}

}  // namespace kestrova::sync
