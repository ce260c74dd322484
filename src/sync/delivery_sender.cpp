#include "sync/delivery_sender.h"

#include <optional>
#include <set>

#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "crypto/sha256.h"
#include "mail/curl_smtp_transport.h"
#include "mail/email_config.h"
#include "mail/invoice_mail_text.h"
#include "store/iso_time.h"
#include "sync/delivery_policy.h"
#include "sync/official_upload.h"

namespace kestrova::sync {
namespace {

namespace fs = std::filesystem;
using model::DeliveryChannel;
using model::DeliveryPurpose;
using model::InvoiceDelivery;

constexpr const char* RESERVED_REPLY = "官方邮件代发额度已为本张发票预占 1 封";
constexpr const char* FALLBACK_NOTE = "，已改用官方邮件代发";
constexpr const char* SWITCHED_TO_OFFICIAL = "邮箱设置已改为官方邮件代发";

std::optional<core::TimePoint> time_of(const std::string& text) {
    const std::optional<store::IsoTime> parsed = store::parse_iso_time(text);
    if (!parsed) return std::nullopt;
    return std::chrono::time_point_cast<core::TimePoint::duration>(*parsed);
}

class DeliveryPass {
  public:
    DeliveryPass(const StepContext& context, const DeliveryServices& services)
        : context_(context),
          store_(context.store),
          services_(services),
          now_(services.clock.now()),
          now_text_(core::format_iso_utc(now_)) {}

    void run() {
        settle();
        for (InvoiceDelivery& delivery : store_.list_due_deliveries(now_text_, DELIVERY_BATCH)) {
            if (context_.stopped()) break;
            if (!store_.claim_delivery(delivery.id, now_text_)) continue;
            ++delivery.attempts;
            send(delivery);
            touched_.insert(delivery.task_id);
        }
        // Each upload run takes one entry; one run per entry waiting now, so that one that keeps
        // failing cannot hold the pass.
        const std::size_t uploads =
            store_.list_official_pdf_uploads_for_processing(DELIVERY_BATCH).size();
        for (std::size_t run = 0; run < uploads && !context_.stopped(); ++run) {
            process_official_pdf_uploads_for_deliveries(context_);
        }
        if (uploads > 0) settle();
        for (const std::string& task_id : touched_) {
            context_.queue.post(UiMessageKind::delivery_changed, task_id);
        }
    }

  private:
    void settle() {
        for (std::string& task_id : store_.settle_official_deliveries(now_text_)) {
            touched_.insert(std::move(task_id));
        }
    }

    void send(const InvoiceDelivery& delivery) {
        try {
            if (delivery.channel == DeliveryChannel::own_mailbox) {
                send_own(delivery);
            } else {
                send_official(delivery);
            }
        } catch (const api::MerchantClientApiError& error) {
            if (is_cancelled(error)) {
                // Stopped, not failed: due again at once in the next pass.
                store_.mark_delivery_retry(delivery.id, delivery.last_reply, "",
                                           delivery.failing_since);
                return;
            }
            retry_later(delivery, error.what());
        } catch (const store::StoreError&) {
            throw;
        } catch (const std::exception& error) {
            retry_later(delivery, error.what());
        }
    }

    void retry_later(const InvoiceDelivery& delivery, const std::string& reply) {
        const std::string next = core::format_iso_utc(now_ + retry_delay(delivery.attempts));
        const std::string since =
            delivery.failing_since.empty() ? now_text_ : delivery.failing_since;
        store_.mark_delivery_retry(delivery.id, reply, next, since);
        spdlog::warn("delivery {} of task {} failed (attempt {}), next at {}: {}", delivery.id,
                     delivery.task_id, delivery.attempts, next, reply);
    }

    void send_own(const InvoiceDelivery& delivery) {
        const std::optional<model::InvoiceTask> task = store_.get_task(delivery.task_id);
        if (!task) {
            store_.mark_delivery_failed(delivery.id, "开票任务不存在", "");
            return;
        }
        const model::EmailConfig config = store_.load_email_config();
        if (config.is_official()) {
            move_to_official(delivery, SWITCHED_TO_OFFICIAL, "");
            return;
        }
        mail::MailAttempt attempt;
        try {
            const mail::InvoiceMailText text = mail::build_invoice_email_message(*task);
            attempt =
                services_.send_mail(delivery.recipient, core::path_from_utf8(delivery.pdf_path),
                                    mail::smtp_parameters_from_config(config), text.subject,
                                    text.body, delivery.message_id, context_.stop());
        } catch (const mail::MailConfigError& error) {
            attempt = {mail::MailAttempt::Outcome::refused, mail::SmtpFailureKind::other,
                       error.what()};
        }
        if (attempt.outcome == mail::MailAttempt::Outcome::sent) {
            store_.mark_delivery_sent(delivery.id, attempt.text, now_text_);
            spdlog::info("delivery {} of task {}: mailed to {}", delivery.id, delivery.task_id,
                         delivery.recipient);
            return;
        }
        const OwnMailboxVerdict verdict =
            judge_own_mailbox_failure(attempt, time_of(delivery.failing_since), now_);
        if (!verdict.final) {
            retry_later(delivery, attempt.text);
        } else if (store_.get_setting(store::EMAIL_OFFICIAL_FALLBACK_KEY) == "1") {
            move_to_official(delivery, verdict.reason + FALLBACK_NOTE, attempt.text);
        } else {
            store_.mark_delivery_failed(delivery.id, verdict.reason, attempt.text);
            spdlog::warn("delivery {} of task {} failed for good: {}", delivery.id,
                         delivery.task_id, verdict.reason);
        }
    }

    // The official mailbox takes over at once, as a fresh attempt.
    void move_to_official(const InvoiceDelivery& delivery, const std::string& reason,
                          const std::string& reply) {
        store_.move_delivery_to_official(delivery.id, reason, reply);
        spdlog::info("delivery {} of task {} moves to the official mailbox: {}", delivery.id,
                     delivery.task_id, reason);
        if (!store_.claim_delivery(delivery.id, now_text_)) return;
        std::optional<InvoiceDelivery> moved = store_.get_delivery(delivery.id);
        if (moved) send(*moved);
    }

    void send_official(const InvoiceDelivery& delivery) {
        const fs::path pdf = core::path_from_utf8(delivery.pdf_path);
        std::error_code missing;
        if (delivery.purpose == DeliveryPurpose::issue) {
            if (!fs::is_regular_file(pdf, missing)) {
                store_.mark_delivery_failed(delivery.id, "PDF文件不存在: " + delivery.pdf_path, "");
                return;
            }
            reserve_and_queue(delivery, pdf);
        } else {
            resend_official(delivery, pdf);
        }
    }

    void reserve_and_queue(const InvoiceDelivery& delivery, const fs::path& pdf) {
        const api::OfficialEmailReservation reservation =
            context_.client.official_email_preflight({delivery.task_id});
        store_.save_official_email_quota(reservation.quota);
        store_.queue_official_pdf_upload(delivery.task_id, delivery.pdf_path,
                                         core::path_to_utf8(pdf.filename()),
                                         static_cast<std::int64_t>(fs::file_size(pdf)),
                                         crypto::sha256_file_hex(pdf), reservation.reservation_id);
        store_.mark_delivery_reserved(delivery.id, reservation.reservation_id, RESERVED_REPLY);
        spdlog::info("delivery {} of task {}: official mail reserved", delivery.id,
                     delivery.task_id);
    }

    // A resend through the official mailbox: the service reuses the PDF it holds, or asks for it.
    void resend_official(const InvoiceDelivery& delivery, const fs::path& pdf) {
        const auto& client = context_.client;
        const std::string delivery_type(model::to_text(delivery.purpose));
        const api::ResendPreparation prepared = client.prepare_official_email_resend(
            delivery.task_id, delivery.recipient, delivery_type);
        if (prepared.quota) store_.save_official_email_quota(*prepared.quota);
        if (prepared.status == "queued") {
            store_.mark_delivery_sent(delivery.id, "官方代发已复用云端PDF并加入邮件发送队列",
                                      now_text_);
            return;
        }
        if (prepared.status != "upload_required") {
            store_.mark_delivery_failed(delivery.id, "官方代发返回未知状态: " + prepared.status,
                                        prepared.status);
            return;
        }
        std::error_code missing;
        if (!fs::is_regular_file(pdf, missing)) {
            store_.mark_delivery_failed(
                delivery.id, "云端发票PDF已失效或不存在，本机也未找到历史PDF，无法代发。", "");
            return;
        }
        const api::UploadAuthorization upload = client.authorize_official_email_resend_upload(
            {delivery.task_id, core::path_to_utf8(pdf.filename()),
             static_cast<std::int64_t>(fs::file_size(pdf)), crypto::sha256_file_hex(pdf),
             prepared.reservation_id});
        client.upload_file_to_qiniu(upload.upload_url, upload.upload_token, upload.key, pdf);
        const std::optional<model::OfficialEmailQuota> quota =
            client.complete_official_email_resend_upload(delivery.task_id, upload.key,
                                                         delivery.recipient,
                                                         prepared.reservation_id, delivery_type);
        if (quota) store_.save_official_email_quota(*quota);
        store_.mark_delivery_sent(delivery.id, "官方代发已重新上传PDF并加入邮件发送队列",
                                  now_text_);
    }

    const StepContext& context_;
    const store::ClientStore& store_;
    const DeliveryServices& services_;
    const core::TimePoint now_;
    const std::string now_text_;
    std::set<std::string> touched_;
};

}  // namespace

InvoiceMailAttempt system_invoice_mail_attempt() {
    return [](const std::string& recipient, const fs::path& pdf_path,
              const mail::SmtpParameters& parameters, const std::string& subject,
              const std::string& body, const std::string& message_id, std::stop_token stop) {
        mail::CurlSmtpTransport transport({}, core::process_environment(), std::move(stop));
        core::SystemClock clock;
        return mail::SmtpSender(transport, clock)
            .attempt_email(recipient, pdf_path, parameters, subject, body, message_id);
    };
}

void send_due_deliveries(const StepContext& context, const DeliveryServices& services) {
    const GatedRun run(context.gates.deliveries, context.stop());
    if (!run.entered()) return;
    DeliveryPass(context, services).run();
}

}  // namespace kestrova::sync
