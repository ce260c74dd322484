#include "sync/official_email.h"

#include <spdlog/spdlog.h>

#include "store/settings_batch.h"
#include "sync/ui_records.h"

namespace kestrova::sync {

void store_official_email_quota(const store::ClientStore& store,
                                const model::OfficialEmailQuota& quota, bool with_size_limit) {
    const UiRecord texts = quota_record(quota);
    std::vector<std::pair<std::string, std::string>> values{
        {OFFICIAL_REMAINING_SETTING, texts.at("remaining_count")},
        {OFFICIAL_PENDING_DELIVERY_SETTING, texts.at("pending_delivery_count")}};
    if (with_size_limit)
        values.emplace_back(OFFICIAL_PDF_MAX_BYTES_SETTING, texts.at("pdf_max_bytes"));
    store::write_settings(store.db_path(), values);
}

void sync_official_email_quota(const StepContext& context) {
    if (!is_official_email_config(context.store.load_email_config())) return;
    model::OfficialEmailQuota quota;
    try {
        quota = context.client.official_email_quota();
    } catch (const api::MerchantClientApiError& error) {
        spdlog::debug("official e-mail quota not fetched: {}", error.what());
        return;
    }
    store_official_email_quota(context.store, quota, true);
    context.queue.post(UiMessageKind::official_email_status, quota_record(quota));
}

std::string official_email_status_text(const store::ClientStore& store) {
    if (!is_official_email_config(store.load_email_config())) return {};
    const auto settings = store::read_settings(
        store.db_path(), {OFFICIAL_REMAINING_SETTING, OFFICIAL_PENDING_DELIVERY_SETTING});
    std::string remaining = store::value_of(settings, OFFICIAL_REMAINING_SETTING);
    std::string pending_delivery = store::value_of(settings, OFFICIAL_PENDING_DELIVERY_SETTING);
    if (remaining.empty()) remaining = "--";
    if (pending_delivery.empty()) pending_delivery = "0";
    const store::OfficialPdfUploadCounts counts = store.official_pdf_upload_counts();
    return "官方代发：剩余 " + remaining + "，待上传 " + std::to_string(counts.waiting) +
           "，上传中 " + std::to_string(counts.uploading) + "，待发送 " + pending_delivery;
}

}  // namespace kestrova::sync
