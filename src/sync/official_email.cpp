#include "sync/official_email.h"

#include <spdlog/spdlog.h>

#include "store/settings_batch.h"
#include "sync/ui_records.h"

namespace kestrova::sync {

void sync_official_email_quota(const StepContext& context) {
    if (!context.store.load_email_config().is_official()) return;
    model::OfficialEmailQuota quota;
    try {
        quota = context.client.official_email_quota();
    } catch (const api::MerchantClientApiError& error) {
        spdlog::debug("official e-mail quota not fetched: {}", error.what());
        return;
    }
    context.store.save_official_email_quota(quota, true);
    context.queue.post(UiMessageKind::official_email_status, quota_record(quota));
}

std::string official_email_status_text(const store::ClientStore& store,
                                       std::string_view remaining_unit) {
    if (!store.load_email_config().is_official()) return {};
    const auto settings =
        store::read_settings(store.db_path(), {store::OFFICIAL_EMAIL_REMAINING_COUNT_KEY,
                                               store::OFFICIAL_EMAIL_PENDING_DELIVERY_COUNT_KEY});
    std::string remaining = store::value_of(settings, store::OFFICIAL_EMAIL_REMAINING_COUNT_KEY);
    std::string pending_delivery =
        store::value_of(settings, store::OFFICIAL_EMAIL_PENDING_DELIVERY_COUNT_KEY);
    if (remaining.empty()) remaining = "--";
    if (pending_delivery.empty()) pending_delivery = "0";
    const store::OfficialPdfUploadCounts counts = store.official_pdf_upload_counts();
    return "官方代发：剩余 " + remaining + std::string(remaining_unit) + "，待上传 " +
           std::to_string(counts.waiting) + "，上传中 " + std::to_string(counts.uploading) +
           "，待发送 " + pending_delivery;
}

}  // namespace kestrova::sync
