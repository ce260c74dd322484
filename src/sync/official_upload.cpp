#include "sync/official_upload.h"

#include <filesystem>

#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "crypto/sha256.h"
#include "sync/official_email.h"

namespace kestrova::sync {
namespace {

using api::MerchantClientApiError;
using store::OfficialPdfUpload;

constexpr const char* MISSING_PDF_ERROR = "PDF文件不存在";

enum class Phase { authorize, upload, complete };

const char* failed_status(Phase phase) {
    switch (phase) {
        case Phase::authorize:
            return "authorize_failed";
        case Phase::upload:
            return "upload_failed";
        case Phase::complete:
            return "complete_failed";
    }
    return "upload_failed";
}

api::UploadRequest upload_request(const OfficialPdfUpload& entry,
                                  const std::filesystem::path& pdf) {
    api::UploadRequest request;
    request.task_id = entry.task_id;
    request.file_name =
        entry.file_name.empty() ? core::path_to_utf8(pdf.filename()) : entry.file_name;
    request.file_size = entry.file_size != 0
                            ? entry.file_size
                            : static_cast<std::int64_t>(std::filesystem::file_size(pdf));
    // An entry queued without its fingerprint gets the file's.
    request.sha256 = entry.sha256.empty() ? crypto::sha256_file_hex(pdf) : entry.sha256;
    request.reservation_id = entry.reservation_id;
    return request;
}

// Tells the service the file is stored under the key; it then sends the mail.
void confirm_upload(const StepContext& context, const OfficialPdfUpload& entry,
                    const std::string& key) {
    const auto& store = context.store;
    store.mark_official_pdf_upload_status(entry.task_id, "completing", "", key);
    const model::OfficialEmailQuota quota =
        context.client.complete_official_email_upload(entry.task_id, key);
    // A reply without a quota leaves the stored counts as they are.
    if (!(quota == model::OfficialEmailQuota{})) store.save_official_email_quota(quota);
    store.mark_official_pdf_upload_status(entry.task_id, "completed", "", key);
    context.queue.post(UiMessageKind::official_email_uploaded, entry.task_id);
    spdlog::info("official PDF of task {} uploaded", entry.task_id);
}

// An entry whose confirmation was lost has its file stored already, and the service may have
// taken the confirmation: asking again under the same key cannot send a second mail, a new
// authorisation and upload could. True when it is done; false when the service does not know
// the upload (it starts over).
bool reconfirm_upload(const StepContext& context, const OfficialPdfUpload& entry) {
    try {
        confirm_upload(context, entry, entry.qiniu_key);
        return true;
    } catch (const MerchantClientApiError& error) {
        if (error.kind() != api::ApiErrorKind::service_refusal) throw;
        spdlog::warn("official PDF of task {}: confirmation refused ({}); uploading again",
                     entry.task_id, error.what());
        return false;
    }
}

void upload_from_authorisation(const StepContext& context, const OfficialPdfUpload& entry,
                               const std::filesystem::path& pdf, Phase& phase) {
    const auto& store = context.store;
    phase = Phase::authorize;
    store.mark_official_pdf_upload_status(entry.task_id, "authorizing");
    const api::UploadAuthorization upload =
        context.client.authorize_official_email_upload(upload_request(entry, pdf));
    phase = Phase::upload;
    store.mark_official_pdf_upload_status(entry.task_id, "uploading", "", upload.key);
    context.client.upload_file_to_qiniu(upload.upload_url, upload.upload_token, upload.key, pdf);
    phase = Phase::complete;
    confirm_upload(context, entry, upload.key);
}

void process_entry(const StepContext& context, const OfficialPdfUpload& entry) {
    const auto& store = context.store;
    const std::filesystem::path pdf = core::path_from_utf8(entry.pdf_path);
    const bool confirmation_lost = entry.status == "complete_failed" && !entry.qiniu_key.empty();
    Phase phase = confirmation_lost ? Phase::complete : Phase::authorize;
    try {
        if (confirmation_lost && reconfirm_upload(context, entry)) return;
        if (!std::filesystem::exists(pdf)) {
            store.mark_official_pdf_upload_status(entry.task_id, "failed", MISSING_PDF_ERROR);
            return;
        }
        upload_from_authorisation(context, entry, pdf, phase);
    } catch (const MerchantClientApiError& error) {
        if (is_cancelled(error)) {
            // Stopped, not failed: the entry is taken again without counting an attempt.
            store.mark_official_pdf_upload_status(entry.task_id, failed_status(phase));
            return;
        }
        store.mark_official_pdf_upload_status(entry.task_id, failed_status(phase), error.what());
        context.queue.post(UiMessageKind::error,
                           std::string("官方代发PDF上传失败: ") + error.what());
    } catch (const store::StoreError&) {
        throw;
    } catch (const std::exception& failure) {
        store.mark_official_pdf_upload_status(entry.task_id, "upload_failed", failure.what());
        context.queue.post(UiMessageKind::error,
                           std::string("官方代发PDF上传异常: ") + failure.what());
    }
}

}  // namespace

void process_official_pdf_uploads(const StepContext& context) {
    if (!context.store.load_email_config().is_official()) return;
    process_official_pdf_uploads_for_deliveries(context);
}

void process_official_pdf_uploads_for_deliveries(const StepContext& context) {
    const GatedRun run(context.gates.official_uploads, context.stop());
    if (!run.entered()) return;
    for (const std::string& task_id :
         context.store.requeue_stalled_official_pdf_uploads(STALLED_UPLOAD_AGE)) {
        spdlog::warn("official PDF upload of task {} was interrupted; it is taken again", task_id);
    }
    const auto entries = context.store.list_official_pdf_uploads_for_processing(1);
    if (entries.empty() || context.stopped()) return;
    try {
        process_entry(context, entries.front());
    } catch (...) {
        context.queue.post(UiMessageKind::official_email_status);
        throw;
    }
    context.queue.post(UiMessageKind::official_email_status);
}

}  // namespace kestrova::sync
