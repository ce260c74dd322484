#pragma once

#include <string>

#include "model/official_email_quota.h"
#include "store/client_store.h"
#include "sync/step_context.h"

// The official mailbox: its quota and the status bar's line about it.
namespace kestrova::sync {

// With the official mailbox active: fetches the quota, stores it and posts
// `official_email_status` with it. Does nothing for an own mailbox; a failure is silent.
void sync_official_email_quota(const StepContext& context);

// The status bar's official e-mail part: empty for an own mailbox, otherwise
// "官方代发：剩余 {remaining}，待上传 {waiting}，上传中 {uploading}，待发送 {pending delivery}"
// ("--" for an unknown remaining count, 0 for unknown pending deliveries).
std::string official_email_status_text(const store::ClientStore& store);

}  // namespace kestrova::sync
