#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "api/merchant_client_api.h"
#include "core/clock.h"
#include "mail/smtp_transport.h"
#include "model/email_config.h"
#include "model/invoice_task.h"
#include "model/official_email_quota.h"
#include "store/client_store.h"

// Mailing an issued invoice again from the history: through the merchant's own mailbox (SMTP with
// the local PDF) or through the service's official mailbox (which may ask for the PDF again). The
// checks that refuse at once run where the user acted; the mailing itself is work for a worker
// thread that reports its result.
namespace kestrova::ui {

inline constexpr const char* RESEND_ORIGINAL = "resend_original";
inline constexpr const char* RESEND_CHANGED = "resend_changed";

// A message box: a refusal before anything starts, or the outcome of a mailing.
struct ResendNotice {
    enum class Kind { information, warning, error };
    Kind kind = Kind::warning;
    std::string title;
    std::string text;

    bool operator==(const ResendNotice&) const = default;
};

struct ResendResult {
    bool sent = false;
    std::string message;
    std::string address;

    bool operator==(const ResendResult&) const = default;
};

// What a resend uses besides the task and the configuration. Everything here may be used from a
// worker thread: the store is a copy, the transport and the clock are shared and thread-safe, the
// two callbacks may be called from any thread.
struct ResendServices {
    std::function<api::MerchantClientApi()> build_api;
    store::ClientStore store;
    std::shared_ptr<mail::SmtpTransport> transport;
    std::shared_ptr<core::Clock> clock;
    std::filesystem::path data_dir;
    // A line for the tasks log.
    std::function<void(const std::string&)> log;
    // The official quota the service answered was stored.
    std::function<void(const model::OfficialEmailQuota&)> on_quota_stored;
};

// Either a refusal to show at once (nothing started), or the work to run on a worker thread.
struct PreparedResend {
    std::optional<ResendNotice> refusal;
    std::function<ResendResult()> work;
};

// The history's resend (send_history_invoice_email): to the recipient when given, else to the
// task's address, through the way the configuration names. delivery_type is RESEND_ORIGINAL or
// RESEND_CHANGED (the official way passes it on). Writes the start line to the log when it does
// not refuse.
PreparedResend prepare_history_resend(const model::InvoiceTask& task,
                                      const model::EmailConfig& config,
                                      const std::optional<std::string>& recipient,
                                      const std::string& delivery_type,
                                      const ResendServices& services);

// The own-mailbox way alone (resend_task_invoice_email), to the task's buyer_email.
PreparedResend prepare_own_mailbox_resend(const model::InvoiceTask& task,
                                          const model::EmailConfig& config,
                                          const ResendServices& services);

// The official way's work: prepare, and when the service asks for it, upload the local PDF and
// complete. Never throws: every failure is logged and answered.
ResendResult run_official_resend(const model::InvoiceTask& task, const std::string& address,
                                 const std::string& delivery_type, const ResendServices& services);

// The box that shows a finished mailing: "发送完成" or "发送失败".
ResendNotice resend_result_notice(const ResendResult& result);

}  // namespace kestrova::ui
