#pragma once

#include <string>

#include "model/email_config.h"
#include "model/official_email_quota.h"
#include "store/client_store.h"
#include "sync/step_context.h"

// The official mailbox: its quota and the status bar's line about it.
namespace kestrova::sync {

inline constexpr const char* OFFICIAL_REMAINING_SETTING = "official_email_remaining_count";
inline constexpr const char* OFFICIAL_PENDING_DELIVERY_SETTING =
    "official_email_pending_delivery_count";
inline constexpr const char* OFFICIAL_PDF_MAX_BYTES_SETTING = "official_email_pdf_max_bytes";

inline bool is_official_email_config(const model::EmailConfig& config) {
    return config.is_official();
}

// Writes the remaining and pending-delivery counts (an absent remaining count as empty text), and
// with with_size_limit the PDF size limit, in one transaction.
void store_official_email_quota(const store::ClientStore& store,
                                const model::OfficialEmailQuota& quota, bool with_size_limit);

// With the official mailbox active: fetches the quota, stores it and posts
// `official_email_status` with it. Does nothing for an own mailbox; a failure is silent.
void sync_official_email_quota(const StepContext& context);

// The status bar's official e-mail part: empty for an own mailbox, otherwise
// "官方代发：剩余 {remaining}，待上传 {waiting}，上传中 {uploading}，待发送 {pending delivery}"
// ("--" for an unknown remaining count, 0 for unknown pending deliveries).
std::string official_email_status_text(const store::ClientStore& store);

}  // namespace kestrova::sync
