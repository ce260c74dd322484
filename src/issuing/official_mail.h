#pragma once

#include <functional>
#include <string>

#include "api/merchant_client_api.h"
#include "issuing/browser_opening.h"
#include "model/invoice_task.h"
#include "model/official_email_quota.h"
#include "store/client_store.h"

// The official mailbox from the tasks section: queueing one issued invoice's PDF for the upload
// that lets the service mail it.
namespace kestrova::issuing {

// What queueing needs besides the task: the service, the store, the run log, the upload trigger
// and the refresh of the official-mail line (both from any thread).
struct OfficialMailSetup {
    api::MerchantClientApi api;
    store::ClientStore store;
    RunLog log;
    std::function<void()> trigger_upload;
    std::function<void()> refresh_line;
};

// Reserves one mail for the task, queues its PDF (size and SHA-256) with the reservation and
// triggers the upload. Every failure is logged ("[{buyer}] 官方邮件代发PDF入队失败…"); true when
// the PDF was queued.
bool queue_official_invoice_mail(const OfficialMailSetup& setup, const model::InvoiceTask& task,
                                 const std::string& pdf_path);

}  // namespace kestrova::issuing
