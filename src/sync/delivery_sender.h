#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "core/clock.h"
#include "mail/smtp_sender.h"
#include "sync/step_context.h"

// The delivery sender: every waiting invoice delivery goes out, through the merchant's own
// mailbox or the official one, and is tried again with a back-off until it has arrived or has
// failed for good. Nothing is dropped after some number of tries.
namespace kestrova::sync {

// One attempt of the invoice mail over SMTP (mail::SmtpSender::attempt_email).
using InvoiceMailAttempt = std::function<mail::MailAttempt(
    const std::string& recipient, const std::filesystem::path& pdf_path,
    const mail::SmtpParameters& parameters, const std::string& subject, const std::string& body,
    const std::string& message_id, std::stop_token stop)>;

// SMTP over libcurl.
InvoiceMailAttempt system_invoice_mail_attempt();

// The deliveries one pass takes at most.
inline constexpr int DELIVERY_BATCH = 20;

struct DeliveryServices {
    // Decides what is due and when the next attempt is; never slept on.
    const core::Clock& clock;
    InvoiceMailAttempt send_mail;
};

// One pass, one at a time: settles official deliveries whose upload ended, then takes every due
// waiting delivery once. An own-mailbox delivery is one SMTP attempt (its Message-ID the same on
// every attempt); a refusal for good fails it with the reason, or, with the e-mail setting
// EMAIL_OFFICIAL_FALLBACK_KEY on, moves it to the official mailbox within this pass. An official
// delivery of an issued invoice reserves one mail and queues the PDF for the upload pipeline,
// which this pass then runs; one of a resend asks the service to resend. A failure waits for its
// next attempt (retry_delay). Posts `delivery_changed` with the task id of every delivery it
// touched.
void send_due_deliveries(const StepContext& context, const DeliveryServices& services);

}  // namespace kestrova::sync
