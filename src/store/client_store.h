#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "crypto/credential_crypto.h"
#include "model/email_config.h"
#include "model/invoice_delivery.h"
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
#include "store/history_filter.h"
#include "store/store_error.h"
#include "store/store_values.h"
#include "store/upload_queue_records.h"

namespace kestrova::store {

// The login session kept in the settings; password and device token in clear here, encrypted
// in the database.
struct SessionRecord {
    std::string base_url;
    std::string username;
    std::string password;
    std::string remember_password;
    std::string device_id;
    std::string device_token;
    std::string account_name;

    bool logged_in() const { return !device_id.empty() && !device_token.empty(); }
};

struct TaskMergeResult {
    int merged = 0;
    int inserted = 0;                  // of the merged, those not stored before
    std::vector<std::string> skipped;  // why each skipped record was refused
};

// A local bank change of an invoice subject waiting for upload.
struct PendingSubjectUpdate {
    std::string id;
    std::string bank_name;
    std::string bank_account;
    bool bank_info_preset = false;

    bool operator==(const PendingSubjectUpdate&) const = default;
};

// The settings of the official mailbox quota (shown in the status bar).
inline constexpr const char* OFFICIAL_EMAIL_REMAINING_COUNT_KEY = "official_email_remaining_count";
inline constexpr const char* OFFICIAL_EMAIL_PENDING_DELIVERY_COUNT_KEY =
    "official_email_pending_delivery_count";
inline constexpr const char* OFFICIAL_EMAIL_PDF_MAX_BYTES_KEY = "official_email_pdf_max_bytes";

// The e-mail setting "自有邮箱失败时改用官方代发": "1" when an invoice the own mailbox refused for
// good goes out through the official mailbox instead.
inline constexpr const char* EMAIL_OFFICIAL_FALLBACK_KEY = "email_official_fallback";

// What an official delivery shows once the service holds its PDF and has queued the mail.
inline constexpr const char* OFFICIAL_QUEUED_REPLY = "官方代发已加入发送队列";

// Large merges from the service are written in transactions of about CHUNK_BUDGET each (the
// first of MERGE_CHUNK_SIZE records, none of more than MERGE_CHUNK_MAX), so no writer holds the
// database for long and every other writer's wait stays far below the busy time-out.
inline constexpr std::size_t MERGE_CHUNK_SIZE = 500;
inline constexpr std::size_t MERGE_CHUNK_MAX = 20000;

// The client's single access point to client.db. It holds no open connection: every operation
// opens its own, runs in one transaction and closes it, so any thread may call it and any number
// of stores (and processes) may be open on one file. The database runs in WAL mode: read-only
// operations run in a read transaction, never wait for a writer and never block one.
//
// Records come and go as the model library's types. A database failure is a StoreError whose text
// is fit to show (Chinese, naming the data directory); SQLite's own text goes to the log.
class ClientStore {
  public:
    // Creates the directory and the key file when missing, then the schema and its migrations.
    // A damaged database or key file throws StoreError naming the file and changes neither.
    // Switches the database to WAL mode and adds the history index when missing.
    explicit ClientStore(std::filesystem::path db_path);

    const std::filesystem::path& db_path() const { return db_path_; }

    // Settings (every value is text).
    std::string get_setting(const std::string& key, const std::string& default_value = "") const;
    void set_setting(const std::string& key, const std::string& value) const;

    // Session and identity.
    void save_session(const std::string& base_url, const std::string& username,
                      const std::string& password, const std::string& device_id,
                      const std::string& device_token, const std::string& account_name,
                      bool remember_password) const;
    SessionRecord load_session() const;
    void clear_session(bool clear_saved_password = false) const;
    std::string get_or_create_device_uid() const;
    void save_tax_config(const std::string& province, const std::string& tax_url) const;
    model::TaxConfig load_tax_config() const;

    // Invoice requests and the approval queue. An empty subject_id means every invoice subject.
    // Requests are stored whole (their `source`); a request without `id` fails the whole call
    // before anything is stored. Long lists are written in several transactions (see
    // MERGE_CHUNK_SIZE). Answers the requests never seen before, in input order.
    std::vector<model::InvoiceRequest> upsert_pending_requests(
        const std::vector<model::InvoiceRequest>& requests) const;
    int mark_missing_pending_requests_synced(const std::set<std::string>& server_request_ids,
                                             const std::string& subject_id = "") const;
    void mark_request_synced(const std::string& request_id) const;
    // The listed requests carry their typed members only (`source` stays empty): a list shows a
    // few of them; get_request answers the whole record.
    std::vector<model::InvoiceRequest> list_requests(const std::string& subject_id = "") const;
    std::optional<model::InvoiceRequest> get_request(const std::string& request_id) const;
    void update_request_payload(const std::string& request_id,
                                const model::InvoiceRequest& request) const;
    // The payload's local_operation_id is used when it has one and the request has no unsent
    // approval yet; the store sets request_id and local_operation_id in the stored payload.
    std::string queue_approval(const std::string& request_id,
                               const model::ReviewPayload& payload) const;
    void update_queued_approval_payload(const std::string& request_id,
                                        const model::ReviewPayload& payload) const;
    // Approvals to send (queued or failed), least recently attempted first: a failed send moves
    // its entry behind the others, so one approval the service keeps refusing never holds up the
    // rest. At most `limit` of them.
    std::vector<model::QueuedApproval> queued_approvals(int limit = 5) const;
    void mark_synced(const std::string& local_operation_id) const;
    void mark_failed(const std::string& local_operation_id, const std::string& error) const;

    // Invoice tasks: merges from the service, local transitions and edits.
    // A service record without `task_id` throws StoreError and stores nothing.
    void upsert_invoice_task(const model::InvoiceTask& task) const;
    // The same merge for a whole list, in several transactions (see MERGE_CHUNK_SIZE); records
    // without `task_id` are skipped and reported, the others are merged.
    TaskMergeResult upsert_invoice_tasks(const std::vector<model::InvoiceTask>& tasks) const;
    // A final state from the service (merge or event) also ends a hold.
    bool apply_task_event(const model::TaskEvent& event) const;
    // Only a pending task without a hold starts running; answers whether this one did.
    bool mark_task_running(const std::string& task_id) const;
    // The hold "submitting", written just before the invoice form is submitted, with that time
    // as issue_hold_pressed_at.
    void mark_task_submitting(const std::string& task_id) const;
    // The attempt ended without knowing whether the invoice was issued: pending, held with the
    // reason (cut to 1000 characters, also the failure reason) and the number read, if any. No
    // merge, event or retry mark brings it back to the runner; only release_task_hold, a success
    // mark or a final state from the service ends the hold. The press time of the submitting mark
    // stays; without one the task's last change before the hold (its start) stands for it.
    void hold_task(const std::string& task_id, const std::string& reason,
                   const std::string& invoice_number) const;
    // The merchant found that nothing was issued: the task is pending again (unless the service
    // has locked it) without a hold and without a reason. False when the task was not held.
    bool release_task_hold(const std::string& task_id) const;
    // Ends a hold. With a delivery, the invoice's way to the buyer is recorded in the same
    // transaction: an invoice marked issued is never without it, whenever the client ends.
    void mark_task_success(const std::string& task_id, const std::string& invoice_number,
                           const std::string& pdf_path,
                           const std::optional<model::NewDelivery>& delivery = std::nullopt) const;
    void mark_task_failed(const std::string& task_id, const std::string& reason) const;
    // Back to pending with the reason; a hold stays.
    void mark_task_retry_pending(const std::string& task_id, const std::string& reason) const;
    // An upload of the task's result or edits: done (the upload error is cleared), or failed
    // with its error in upload_error; failure_reason keeps the issuing's reason either way.
    void mark_task_synced(const std::string& task_id) const;
    void mark_task_sync_failed(const std::string& task_id, const std::string& error) const;
    void mark_task_edit_sync_failed(const std::string& task_id, const std::string& error) const;
    // Writes the members given; with none given changes nothing (not even updated_at). An
    // address written without marking the task for upload outlives the service's copies made
    // before it: the service keeps no address of a finished task.
    void update_task_fields(const std::string& task_id, const model::TaskEdit& fields,
                            bool mark_pending_sync) const;
    // "pending" or "success" (which ends a hold; "pending" keeps it); anything else throws
    // StoreError "不支持的状态: {status}".
    void update_task_status(const std::string& task_id, const std::string& status) const;

    // Task queries.
    std::optional<model::InvoiceTask> get_task(const std::string& task_id) const;
    // The tasks that carry this invoice number, issued or read by a held attempt; none for "".
    std::vector<std::string> tasks_with_invoice_number(const std::string& invoice_number) const;
    // Pending tasks without a hold, oldest first: what a run may issue.
    std::vector<model::InvoiceTask> list_pending_tasks(const std::string& subject_id = "") const;
    // What the tasks section lists: pending and running tasks, and held ones that the service
    // has locked, newest first.
    std::vector<model::InvoiceTask> list_waiting_tasks(const std::string& subject_id = "") const;
    std::vector<model::InvoiceTask> list_all_tasks(const std::string& subject_id = "") const;
    std::vector<model::InvoiceTask> list_history_tasks(const std::string& subject_id = "") const;
    std::int64_t count_history_tasks(const std::string& subject_id = "",
                                     const std::string& search_field = "buyer_name",
                                     const std::string& keyword = "") const;
    std::vector<model::InvoiceTask> list_history_tasks_page(
        const std::string& subject_id = "", const std::string& search_field = "buyer_name",
        const std::string& keyword = "", int page = 1, int page_size = 20) const;
    // The same with the whole filter: every task it lists, one page of them, their count and
    // their total amounts as stored (in the history's order).
    std::vector<model::InvoiceTask> list_history_tasks(const HistoryFilter& filter) const;
    std::int64_t count_history_tasks(const HistoryFilter& filter) const;
    std::vector<model::InvoiceTask> list_history_tasks_page(const HistoryFilter& filter, int page,
                                                            int page_size) const;
    std::vector<std::string> list_history_amounts(const HistoryFilter& filter) const;
    std::vector<model::InvoiceTask> list_unsynced_tasks() const;

    // Reference caches. Refreshes only add or change rows; a subject without an id fails the
    // whole subject refresh before anything is written. A subject's local bank change waiting for
    // upload (update_subject_cache) is kept by refreshes, and copied into its open tasks, until
    // mark_subject_synced. Products and QR codes without an id are
    // skipped. Caches not created yet read as empty.
    void sync_subject_cache(const std::vector<model::InvoiceSubject>& subjects) const;
    std::vector<model::InvoiceSubject> list_cached_subjects() const;
    std::optional<model::InvoiceSubject> get_subject_by_name(const std::string& name) const;
    void save_default_subject(const std::string& subject_id) const;
    void update_subject_cache(const std::string& subject_id, const std::string& bank_name,
                              const std::string& bank_account, bool bank_info_preset) const;
    std::vector<PendingSubjectUpdate> get_pending_subject_updates() const;
    void mark_subject_synced(const std::string& subject_id) const;
    // Clears the flag only while the subject still holds the bank data that was sent: a change
    // made during the upload stays flagged for the next one.
    void mark_subject_synced(const PendingSubjectUpdate& sent) const;
    void delete_cached_subject(const std::string& subject_id) const;
    void sync_product_cache(const std::vector<model::Product>& products) const;
    std::vector<model::Product> list_cached_products() const;
    void delete_cached_product(const std::string& product_id) const;
    void sync_qrcode_cache(const std::vector<model::QrCode>& qrcodes) const;
    std::vector<model::QrCode> list_cached_qrcodes() const;
    void delete_cached_qrcode(const std::string& qrcode_id) const;
    // Regions without a province or an address are skipped.
    void sync_tax_regions(const std::vector<model::TaxRegion>& regions) const;
    std::vector<model::TaxRegion> list_cached_tax_regions() const;
    std::string get_cached_tax_url(const std::string& province) const;
    // The tax-site addresses a service gave (its regions and the saved choice), gone together
    // with that service's session.
    void forget_tax_site_addresses() const;
    // Replaces the whole list in one transaction (announcements without id, title or address are
    // skipped); expired announcements are left out when listing.
    void sync_sidebar_announcements(
        const std::vector<model::SidebarAnnouncement>& announcements) const;
    std::vector<model::SidebarAnnouncement> list_sidebar_announcements() const;
    // Stored normalised; read back normalised, so a fresh database answers the defaults.
    void save_support_contact(const model::SupportContact& contact) const;
    model::SupportContact get_support_contact() const;

    // E-mail configurations. Each operation reads or writes its keys in one transaction.
    void save_email_config(const std::string& provider, const std::string& email,
                           const std::string& password, const std::string& smtp_server,
                           const std::string& smtp_port, bool use_ssl,
                           bool mark_pending_sync = true) const;
    model::EmailConfig load_email_config() const;
    model::EmailConfig load_email_profile(const std::string& provider) const;
    model::CloudEmailConfig load_email_config_for_cloud() const;
    // False, changing nothing, when the configuration names no provider.
    bool import_email_config_from_cloud(const model::CloudEmailConfig& config) const;
    // active_config is the service's active configuration (empty members when it sent none).
    int import_email_configs_from_cloud(const std::vector<model::CloudEmailConfig>& configs,
                                        const model::CloudEmailConfig& active_config) const;
    std::optional<model::CloudEmailConfig> get_pending_email_config_sync() const;
    void mark_email_config_synced() const;
    void mark_email_config_sync_failed(const std::string& error) const;

    // The official PDF upload queue.
    void queue_official_pdf_upload(const std::string& task_id, const std::string& pdf_path,
                                   const std::string& file_name, std::int64_t file_size,
                                   const std::string& sha256,
                                   const std::string& reservation_id) const;
    // Waiting entries, least recently attempted first (a failed entry moves behind the others),
    // at most `limit` of them.
    std::vector<OfficialPdfUpload> list_official_pdf_uploads_for_processing(int limit = 1) const;
    OfficialPdfUploadCounts official_pdf_upload_counts() const;
    void mark_official_pdf_upload_status(const std::string& task_id, const std::string& status,
                                         const std::string& error = "",
                                         const std::string& qiniu_key = "") const;
    // Entries left in "authorizing", "uploading" or "completing" whose last change is older than
    // stalled_for (the client ended during the phase) go back to processing as that phase's
    // failure ("authorize_failed", "upload_failed", "complete_failed"), counting one attempt.
    // Answers their task ids.
    std::vector<std::string> requeue_stalled_official_pdf_uploads(
        std::chrono::seconds stalled_for) const;

    // The official mailbox quota as a settings pair, in one transaction: the remaining count
    // (empty text when the service gave none) and the pending deliveries.
    // The official mailbox's quota in one transaction: the remaining count (empty text when the
    // service sent none), the pending deliveries and, with_size_limit, the PDF size limit.
    void save_official_email_quota(const model::OfficialEmailQuota& quota,
                                   bool with_size_limit = false) const;

    // The invoice PDFs that must stay on disk whatever their age, as stored (full local paths):
    // those an official upload entry that is not finished yet ("completed", or "failed" because
    // its file was gone) still points at, and those of held tasks.
    std::set<std::string> protected_pdf_paths() const;

    // Deliveries of invoices to their buyers. Times given are the sender's clock (UTC ISO-8601).
    // Answers the id; an issue's delivery to the same address is made once (its id answered).
    std::int64_t create_delivery(const model::NewDelivery& delivery) const;
    std::optional<model::InvoiceDelivery> get_delivery(std::int64_t id) const;
    // The task's deliveries, newest first.
    std::vector<model::InvoiceDelivery> list_task_deliveries(const std::string& task_id) const;
    // The newest delivery of each of the tasks that has one.
    std::map<std::string, model::InvoiceDelivery> latest_deliveries(
        const std::vector<std::string>& task_ids) const;
    // Waiting deliveries whose next attempt is due at now (or that have none), the longest
    // waiting first; at most limit.
    std::vector<model::InvoiceDelivery> list_due_deliveries(const std::string& now,
                                                            int limit) const;
    // Own-mailbox deliveries left "sending" by a client that ended during the exchange wait
    // again (their mail may have gone out: the next attempt carries the same Message-ID).
    // Answers their ids. Call it before the first send of a process.
    std::vector<std::int64_t> requeue_interrupted_deliveries() const;
    // Waiting → sending, counting one attempt at now. False when it was not waiting (another
    // sender took it, or the merchant gave up on it).
    bool claim_delivery(std::int64_t id, const std::string& now) const;
    // A reason left by a move to the official mailbox stays, to say how it went out.
    void mark_delivery_sent(std::int64_t id, const std::string& reply,
                            const std::string& now) const;
    // Back to waiting after a failed attempt, until next_attempt_at; failing_since is the first
    // failure of the series.
    void mark_delivery_retry(std::int64_t id, const std::string& reply,
                             const std::string& next_attempt_at,
                             const std::string& failing_since) const;
    // Failed for good with the merchant's reason; no sender takes it again.
    void mark_delivery_failed(std::int64_t id, const std::string& reason,
                              const std::string& reply) const;
    // The own mailbox refused for good; the official mailbox takes over, at once, and the reason
    // stays readable.
    void move_delivery_to_official(std::int64_t id, const std::string& reason,
                                   const std::string& reply) const;
    // The official mail is reserved and its PDF queued: sending until the upload is confirmed.
    void mark_delivery_reserved(std::int64_t id, const std::string& reservation_id,
                                const std::string& reply) const;
    // Official deliveries whose upload ended: sent when the service has the PDF, failed when the
    // file was gone. Answers the task ids that changed.
    std::vector<std::string> settle_official_deliveries(const std::string& now) const;

  private:
    std::filesystem::path db_path_;
    crypto::CredentialCrypto crypto_;
};

}  // namespace kestrova::store
