#include "issuing/issued_invoice_record.h"

#include <system_error>

#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "core/text.h"

namespace kestrova::issuing {

void prepare_pdf_dir(const std::filesystem::path& pdf_dir) {
    std::error_code error;
    std::filesystem::create_directories(pdf_dir, error);
    if (error) {
        spdlog::warn("invoice PDF folder {} not created: {}", core::path_to_utf8(pdf_dir),
                     error.message());
    }
}

IssuedInvoiceRecord::IssuedInvoiceRecord(store::ClientStore store, model::EmailConfig email_config,
                                         RunEvents events, std::function<void()> delivery_recorded)
    : store_(std::move(store)),
      email_config_(std::move(email_config)),
      events_(std::move(events)),
      delivery_recorded_(std::move(delivery_recorded)) {}

void IssuedInvoiceRecord::record(const model::InvoiceTask& task, const std::string& invoice_number,
                                 const std::string& pdf_path, const std::string& line) const {
    // The delivery is written with the success mark: an invoice recorded as issued always has its
    // way to the buyer recorded too, whenever the client ends.
    const std::optional<model::NewDelivery> delivery = delivery_of(task, pdf_path);
    store_.mark_task_success(task.task_id, invoice_number, pdf_path, delivery);
    if (events_) events_(TaskChanged{task.task_id});
    if (!line.empty()) log(line);
    const std::string prefix = "[" + task.buyer_name + "] ";
    if (core::trim(task.buyer_email).empty()) {
        log(prefix + "开票任务没有设置邮箱，发票PDF文件保存路径是 " + pdf_path);
        return;
    }
    if (!delivery) return;
    log(prefix + "发票已加入邮件发送队列：" + core::trim(task.buyer_email));
    if (delivery_recorded_) delivery_recorded_();
}

std::optional<model::NewDelivery> IssuedInvoiceRecord::delivery_of(
    const model::InvoiceTask& task, const std::string& pdf_path) const {
    const std::string recipient = core::trim(task.buyer_email);
    // Without its PDF there is nothing to send; the merchant sends it from the history.
    if (recipient.empty() || pdf_path.empty()) return std::nullopt;
    const bool official = email_config_.is_official();
    if (!official && email_config_.email_password.empty()) return std::nullopt;
    return model::NewDelivery{
        task.task_id, recipient,
        official ? model::DeliveryChannel::official : model::DeliveryChannel::own_mailbox,
        model::DeliveryPurpose::issue, pdf_path};
}

void IssuedInvoiceRecord::log(const std::string& line) const {
    if (events_) events_(RunLogLine{line});
}

}  // namespace kestrova::issuing
