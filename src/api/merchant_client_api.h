#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_error.h"
#include "api/payloads.h"
#include "api/records.h"
#include "model/email_config.h"
#include "model/invoice_request.h"
#include "model/invoice_subject.h"
#include "model/invoice_task.h"
#include "model/official_email_quota.h"
#include "model/product.h"
#include "model/qr_code.h"
#include "model/review_payload.h"
#include "model/sidebar_announcement.h"
#include "model/support_contact.h"
#include "model/task_edit.h"
#include "model/tax_region.h"
#include "net/http_types.h"

namespace kestrova::api {

using net::HeaderList;

// The service client: the connection parameters of one caller and one operation per endpoint.
// A plain value, immutable in use; every call opens its own connection and blocks until the
// reply, the time-out (which bounds the whole call) or a stop request. Every failure is a
// MerchantClientApiError; the records returned are those of the model library.
struct MerchantClientApi {
    std::string base_url{};
    std::string device_id{};
    std::string device_token{};
    std::string client_version{};
    int timeout = 30;
    // Every call of this client, the long poll and uploads included, ends at once with a
    // cancelled error when a stop is requested.
    std::stop_token stop{};

    // base_url without trailing "/" followed by path unchanged.
    std::string _url(std::string_view path) const;
    // Content-Type (when given), X-Client-Version (when set), X-Device-ID and X-Device-Token
    // (only when both are set), in that order.
    HeaderList _headers(std::string_view content_type = {}) const;
    // One JSON exchange; payload null means no body (an empty object is a body). The reply is
    // always a JSON object.
    nlohmann::json _request(std::string_view method, std::string_view path,
                            const nlohmann::ordered_json& payload = nullptr) const;
    // One GET whose reply body is returned as raw bytes.
    std::string _download(std::string_view path) const;

    // GET /updates/latest.json: the release information object unchanged.
    nlohmann::json latest_version() const;

    // Account and device. Only these operations carry credentials in the body.
    void register_account(const RegistrationForm& form) const;  // "register" is a C++ keyword
    LoginResult login(const LoginForm& form) const;
    AccountProfile fetch_account_profile() const;
    AccountProfile save_account_profile(const std::string& phone, const std::string& email) const;
    void change_password(const std::string& old_password, const std::string& new_password,
                         const std::string& new_password_confirm) const;
    void request_password_reset_code(const std::string& email) const;
    void confirm_password_reset_code(const PasswordResetConfirmation& confirmation) const;

    // Invoice requests. An empty subject id means every subject.
    std::vector<model::InvoiceRequest> pending_requests(const std::string& subject_id = {}) const;
    // Long poll: the service holds the call until new requests arrive or its wait ends.
    std::vector<model::InvoiceRequest> wait_notifications(const std::string& subject_id = {}) const;
    // The request as the service stored it. The body is the review's members present, then
    // request_id.
    model::InvoiceRequest save_request(const std::string& request_id,
                                       const model::ReviewPayload& review) const;
    // The task the approval created. Sent directly: the review and request_id.
    model::InvoiceTask approve_request(const std::string& request_id,
                                       const model::ReviewPayload& review) const;
    // Sent from the approval queue: also its local_operation_id and attempts.
    model::InvoiceTask approve_request(const model::QueuedApproval& approval) const;
    void delete_request(const std::string& request_id) const;

    // Invoice tasks.
    std::vector<model::InvoiceTask> pull_tasks(int days = 30,
                                               const std::string& subject_id = {}) const;
    std::vector<model::InvoiceTask> pull_waiting_tasks(const std::string& subject_id = {}) const;
    model::TaskEventFeed task_events(const std::string& last_event_id = {}) const;
    std::vector<model::InvoiceTask> reconcile_tasks(const std::vector<std::string>& task_ids) const;
    OkReply save_task(const std::string& task_id, const model::TaskEdit& edit) const;
    // The result upload's own exchanges: device headers always sent (empty when unset); an HTTP
    // error status fails with "HTTP Error {code}" without reading the body.
    OkReply complete_executor_task(const std::string& task_id, const std::string& invoice_number,
                                   const std::string& local_path, const std::string& file_name,
                                   const std::vector<ResultLogEntry>& logs) const;
    OkReply fail_executor_task(const std::string& task_id, const std::string& failure_reason,
                               const std::vector<ResultLogEntry>& logs) const;

    // Manual entry.
    ManualEntryBootstrap manual_entry_bootstrap() const;
    std::vector<BuyerSuggestion> manual_entry_buyer_search(const std::string& query) const;
    AiJobCreated manual_entry_ai_job_create(const std::string& raw_text) const;
    AiJob manual_entry_ai_job_detail(const std::string& job_id) const;
    model::InvoiceTask manual_entry_task_create(const ManualTaskDraft& draft) const;

    // Invoice subjects, products and QR codes. A save sends the record's editable members, and
    // its id as `public_id` when it has one (an edit); it answers the record as stored.
    std::vector<model::InvoiceSubject> fetch_subjects() const;
    model::InvoiceSubject save_subject(const model::InvoiceSubject& subject) const;
    void update_subject(const std::string& subject_id, const std::string& bank_name,
                        const std::string& bank_account, bool bank_info_preset = false) const;
    void set_default_subject(const std::string& subject_id) const;
    void delete_subject(const std::string& subject_id) const;
    std::vector<model::Product> fetch_products() const;
    model::Product save_product(const model::Product& product) const;
    void delete_product(const std::string& product_id) const;
    std::vector<model::QrCode> fetch_qrcodes() const;
    model::QrCode save_qrcode(const model::QrCode& qrcode) const;
    void delete_qrcode(const std::string& qrcode_id) const;
    // The PNG bytes.
    std::string download_qrcode_png(const std::string& qrcode_id) const;

    // Tax regions, e-mail configuration and the official mailbox.
    std::vector<model::TaxRegion> fetch_tax_regions() const;
    EmailConfigs fetch_email_configs() const;
    // Sends provider, address, server, port and use_ssl (never a password, which the record has
    // none of); answers the stored configuration.
    model::CloudEmailConfig save_email_config(const model::CloudEmailConfig& config) const;
    model::OfficialEmailQuota official_email_quota() const;
    OfficialEmailReservation official_email_preflight(
        const std::vector<std::string>& task_ids) const;
    UploadAuthorization authorize_official_email_upload(const UploadRequest& upload) const;
    model::OfficialEmailQuota complete_official_email_upload(const std::string& task_id,
                                                             const std::string& key) const;
    ResendPreparation prepare_official_email_resend(const std::string& task_id,
                                                    const std::string& recipient,
                                                    const std::string& delivery_type) const;
    UploadAuthorization authorize_official_email_resend_upload(const UploadRequest& upload) const;
    // The reply's quota, nothing when it carries none.
    std::optional<model::OfficialEmailQuota> complete_official_email_resend_upload(
        const std::string& task_id, const std::string& key, const std::string& recipient,
        const std::string& reservation_id, const std::string& delivery_type) const;
    // Posts the file straight to object storage as a multipart form (no service headers); the
    // reply's JSON, or an empty object for an empty reply. An unreadable file throws the
    // file-system error itself.
    nlohmann::json upload_file_to_qiniu(const std::string& upload_url,
                                        const std::string& upload_token, const std::string& key,
                                        const std::filesystem::path& file_path) const;

    // Announcements and support.
    std::vector<model::SidebarAnnouncement> fetch_sidebar_announcements() const;
    // Normalised: trimmed, with the configured defaults for empty members.
    model::SupportContact fetch_support_contact() const;
};

}  // namespace kestrova::api
