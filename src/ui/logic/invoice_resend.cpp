#include "ui/logic/invoice_resend.h"

#include <exception>
#include <system_error>

#include "core/data_dir_layout.h"
#include "core/paths.h"
#include "core/text.h"
#include "crypto/sha256.h"
#include "mail/email_config.h"
#include "mail/invoice_mail_text.h"
#include "mail/resend_address.h"
#include "mail/smtp_sender.h"

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;

std::string pdf_dir_text(const ResendServices& services) {
    return core::path_to_utf8(core::invoice_pdf_root(services.data_dir));
}

// The task's PDF when it is a file on this machine.
std::optional<fs::path> local_pdf(const model::InvoiceTask& task) {
    const std::string stored = core::trim(task.local_pdf_path);
    if (stored.empty()) return std::nullopt;
    fs::path path = core::path_from_utf8(stored);
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    return path;
}

void log_line(const ResendServices& services, const std::string& line) {
    if (services.log) services.log(line);
}

void store_quota(const ResendServices& services,
                 const std::optional<model::OfficialEmailQuota>& quota) {
    if (!quota) return;
    services.store.save_official_email_quota(*quota);
    if (services.on_quota_stored) services.on_quota_stored(*quota);
}

ResendResult run_own_mailbox_resend(const model::InvoiceTask& task,
                                    const model::EmailConfig& config, const fs::path& pdf,
                                    const ResendServices& services) {
    const std::string& address = task.buyer_email;
    const std::string prefix = "[" + task.buyer_name + "] ";
    try {
        const mail::InvoiceMailText text =
            mail::build_invoice_email_message(mail::invoice_mail_task_of(task));
        const mail::SmtpSender sender(*services.transport, *services.clock);
        const mail::SendResult sent = sender.send_email(
            address, pdf, mail::smtp_parameters_from_config(config), text.subject, text.body);
        log_line(services, sent.sent ? prefix + "邮件已补发到 " + address
                                     : prefix + "邮件补发失败: " + sent.message);
        return {sent.sent, sent.message, address};
    } catch (const std::exception& error) {
        log_line(services, prefix + "邮件补发异常: " + error.what());
        return {false, error.what(), address};
    }
}

}  // namespace

PreparedResend prepare_history_resend(const model::InvoiceTask& task,
                                      const model::EmailConfig& config,
                                      const std::optional<std::string>& recipient,
                                      const std::string& delivery_type,
                                      const ResendServices& services) {
    const std::string address =
        mail::normalize_resend_email(recipient ? *recipient : task.buyer_email);
    if (address.empty()) {
        return {
            ResendNotice{ResendNotice::Kind::warning, "缺少邮箱", "该订单未设置有效邮箱，无法发送"},
            {}};
    }
    if (!config.is_official()) {
        return prepare_own_mailbox_resend(mail::task_with_resend_email(task, address), config,
                                          services);
    }
    log_line(services, "[" + task.buyer_name + "] 正在处理官方代发补发...");
    return {std::nullopt, [task, address, delivery_type, services] {
                return run_official_resend(task, address, delivery_type, services);
            }};
}

PreparedResend prepare_own_mailbox_resend(const model::InvoiceTask& task,
                                          const model::EmailConfig& config,
                                          const ResendServices& services) {
    if (core::trim(config.email_smtp_server).empty()) {
        return {ResendNotice{ResendNotice::Kind::warning, "未配置", "请先在设置中配置邮箱"}, {}};
    }
    if (task.buyer_email.empty() || task.buyer_email.find('@') == std::string::npos) {
        return {
            ResendNotice{ResendNotice::Kind::warning, "缺少邮箱", "该订单未设置购方邮箱，无法发送"},
            {}};
    }
    const std::optional<fs::path> pdf = local_pdf(task);
    if (!pdf) {
        return {ResendNotice{ResendNotice::Kind::error, "未找到发票文件",
                             "未找到该订单的发票文件。\n\n发票文件目录：" + pdf_dir_text(services)},
                {}};
    }
    log_line(services, "[" + task.buyer_name + "] 正在补发邮件...");
    return {std::nullopt, [task, config, pdf = *pdf, services] {
                return run_own_mailbox_resend(task, config, pdf, services);
            }};
}

ResendResult run_official_resend(const model::InvoiceTask& task, const std::string& address,
                                 const std::string& delivery_type, const ResendServices& services) {
    const std::string prefix = "[" + task.buyer_name + "] ";
    try {
        const api::MerchantClientApi api = services.build_api();
        const api::ResendPreparation prepared =
            api.prepare_official_email_resend(task.task_id, address, delivery_type);
        store_quota(services, prepared.quota);
        if (prepared.status == "queued") {
            log_line(services, prefix + "官方代发已复用云端PDF并加入邮件发送队列：" + address);
            return {true, "官方代发已加入发送队列", address};
        }
        if (prepared.status != "upload_required") {
            throw std::runtime_error("官方代发返回未知状态: " + prepared.status);
        }
        const std::optional<fs::path> pdf = local_pdf(task);
        if (!pdf) {
            log_line(services, prefix + "官方代发补发失败：本机未找到历史PDF");
            return {false,
                    "云端发票PDF已失效或不存在，本机也未找到历史PDF，无法代发。\n\n发票文件目录：" +
                        pdf_dir_text(services),
                    address};
        }
        const api::UploadAuthorization upload = api.authorize_official_email_resend_upload(
            {task.task_id, core::path_to_utf8(pdf->filename()),
             static_cast<std::int64_t>(fs::file_size(*pdf)), crypto::sha256_file_hex(*pdf),
             prepared.reservation_id});
        api.upload_file_to_qiniu(upload.upload_url, upload.upload_token, upload.key, *pdf);
        store_quota(services,
                    api.complete_official_email_resend_upload(
                        task.task_id, upload.key, address, prepared.reservation_id, delivery_type));
        log_line(services, prefix + "官方代发已重新上传PDF并加入邮件发送队列：" + address);
        return {true, "官方代发已加入发送队列", address};
    } catch (const std::exception& error) {
        log_line(services, prefix + "官方代发补发异常: " + error.what());
        return {false, error.what(), address};
    }
}

ResendNotice resend_result_notice(const ResendResult& result) {
    if (result.sent) {
        return {ResendNotice::Kind::information, "发送完成", "发票已发送到：" + result.address};
    }
    return {ResendNotice::Kind::error, "发送失败", "发票发送失败：" + result.message};
}

}  // namespace kestrova::ui
