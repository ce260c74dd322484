#include "issuing/official_mail.h"

#include <filesystem>

#include "core/paths.h"
#include "crypto/sha256.h"

namespace kestrova::issuing {

bool queue_official_invoice_mail(const OfficialMailSetup& setup, const model::InvoiceTask& task,
                                 const std::string& pdf_path) {
    const std::string prefix = "[" + task.buyer_name + "] ";
    const std::filesystem::path pdf = core::path_from_utf8(pdf_path);
    std::error_code missing;
    if (task.task_id.empty() || !std::filesystem::is_regular_file(pdf, missing)) {
        setup.log(prefix + "官方邮件代发PDF入队失败：文件不存在");
        return false;
    }
    try {
        const api::OfficialEmailReservation reservation =
            setup.api.official_email_preflight({task.task_id});
        setup.store.save_official_email_quota(reservation.quota);
        setup.log(prefix + "官方邮件代发额度已为本张发票预占 1 封");
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(pdf));
        setup.store.queue_official_pdf_upload(
            task.task_id, pdf_path, core::path_to_utf8(pdf.filename()), size,
            crypto::sha256_file_hex(pdf), reservation.reservation_id);
        if (setup.trigger_upload) setup.trigger_upload();
        if (setup.refresh_line) setup.refresh_line();
        return true;
    } catch (const std::exception& error) {
        setup.log(prefix + "官方邮件代发PDF入队失败: " + error.what());
        return false;
    }
}

}  // namespace kestrova::issuing
