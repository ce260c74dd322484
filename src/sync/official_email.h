#pragma once

#include <string>
#include <string_view>

#include "model/official_email_quota.h"
#include "store/client_store.h"
#include "sync/step_context.h"

// The official mailbox: its quota and the status bar's line about it.
namespace kestrova::sync {

// With the official mailbox active: fetches the quota, stores it and posts
// `official_email_status` with it. Does nothing for an own mailbox; a failure is silent.
void sync_official_email_quota(const StepContext& context);

// The official e-mail line of the status bar and of the tasks section: empty for an own mailbox,
// otherwise "官方代发：剩余 {remaining}{unit}，待上传 {waiting}，上传中 {uploading}，待发送
// {pending delivery}" ("--" for an unknown remaining count, 0 for unknown pending deliveries).
// The status bar gives no unit, the tasks section " 封".
std::string official_email_status_text(const store::ClientStore& store,
                                       std::string_view remaining_unit = "");

}  // namespace kestrova::sync
