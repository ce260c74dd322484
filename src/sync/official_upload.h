#pragma once

#include <chrono>

#include "sync/step_context.h"

// The official upload pipeline: a queued PDF goes to object storage under a key the service
// hands out, and the service is told it is there (it then sends the mail).
namespace kestrova::sync {

// An entry whose phase (authorising, uploading, completing) has not moved for this long was left
// by a client that ended during the phase: every phase's calls end within a minute, and only one
// upload run of this client is in progress at a time.
inline constexpr std::chrono::minutes STALLED_UPLOAD_AGE{10};

// With the official mailbox active, one run at a time: returns stalled entries to processing,
// then takes one waiting entry (least recently attempted first) through authorisation, upload
// and confirmation. Posts `official_email_uploaded` with the task id on success, `error`
// "官方代发PDF上传失败: {exc}" or "官方代发PDF上传异常: {exc}" on failure (the entry keeps the
// failed phase's status and is retried), and `official_email_status` whatever happened. An entry
// whose confirmation failed is confirmed again under the same key first; only when the service
// does not know that upload does it start over from the authorisation.
void process_official_pdf_uploads(const StepContext& context);

// The same run whichever mailbox is active: deliveries the own mailbox handed to the official one
// are uploaded while the own mailbox stays the merchant's choice.
void process_official_pdf_uploads_for_deliveries(const StepContext& context);

}  // namespace kestrova::sync
