#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crypto/credential_crypto.h"
#include "store/cache_records.h"
#include "store/email_records.h"
#include "store/request_record.h"
#include "store/store_error.h"
#include "store/store_values.h"
#include "store/task_record.h"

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

struct TaxConfig {
    std::string province;
    std::string tax_url;
};

struct TaskMergeResult {
    int merged = 0;
    std::vector<std::string> skipped;  // why each skipped record was refused
};

// The client's single access point to client.db. It holds no open connection: every operation
// opens its own, runs in one transaction and closes it, so any thread may call it and any number
// of stores may be open on one file.
class ClientStore {
  public:
    // Creates the directory and the key file when missing, then the schema and its migrations.
    // A damaged database or key file throws StoreError naming the file and changes neither.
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
    TaxConfig load_tax_config() const;

    // Invoice requests and the approval queue. An empty subject_id means every invoice subject.
    // Service records are taken as received; a request without `id` fails the whole call.
    std::vector<InvoiceRequest> upsert_pending_requests(const nlohmann::json& requests) const;
    int mark_missing_pending_requests_synced(const std::set<std::string>& server_request_ids,
                                             const std::string& subject_id = "") const;
    void mark_request_synced(const std::string& request_id) const;
    std::vector<InvoiceRequest> list_requests(const std::string& subject_id = "") const;
    std::optional<InvoiceRequest> get_request(const std::string& request_id) const;
    void update_request_payload(const std::string& request_id, const nlohmann::json& payload) const;
    std::string queue_approval(const std::string& request_id, const nlohmann::json& payload) const;
    void update_queued_approval_payload(const std::string& request_id,
                                        const nlohmann::json& payload) const;
    std::vector<QueuedApproval> queued_approvals(int limit = 5) const;
    void mark_synced(const std::string& local_operation_id) const;
    void mark_failed(const std::string& local_operation_id, const std::string& error) const;

    // Invoice tasks: merges from the service, local transitions and edits.
    // A service record without `task_id` throws StoreError and stores nothing.
    void upsert_invoice_task(const nlohmann::json& task_data) const;
    // The same merge for a whole list in one transaction; records without `task_id` are skipped
    // and reported, the others are merged.
    TaskMergeResult upsert_invoice_tasks(const nlohmann::json& tasks) const;
    bool apply_task_event(const nlohmann::json& event) const;
    void mark_task_running(const std::string& task_id) const;
    void mark_task_success(const std::string& task_id, const std::string& invoice_number,
                           const std::string& pdf_path) const;
    void mark_task_failed(const std::string& task_id, const std::string& reason) const;
    void mark_task_retry_pending(const std::string& task_id, const std::string& reason) const;
    void mark_task_synced(const std::string& task_id) const;
    void mark_task_sync_failed(const std::string& task_id, const std::string& error) const;
    void mark_task_edit_sync_failed(const std::string& task_id, const std::string& error) const;
    // Only the editable columns of a fixed list are taken from fields; others are ignored.
    void update_task_fields(const std::string& task_id, const nlohmann::json& fields,
                            bool mark_pending_sync) const;
    // "pending" or "success"; anything else throws StoreError "不支持的状态: {status}".
    void update_task_status(const std::string& task_id, const std::string& status) const;

    // Task queries.
    std::optional<InvoiceTask> get_task(const std::string& task_id) const;
    std::vector<InvoiceTask> list_pending_tasks(const std::string& subject_id = "") const;
    std::vector<InvoiceTask> list_all_tasks(const std::string& subject_id = "") const;
    std::vector<InvoiceTask> list_history_tasks(const std::string& subject_id = "") const;
    std::int64_t count_history_tasks(const std::string& subject_id = "",
                                     const std::string& search_field = "buyer_name",
                                     const std::string& keyword = "") const;
    std::vector<InvoiceTask> list_history_tasks_page(const std::string& subject_id = "",
                                                     const std::string& search_field = "buyer_name",
                                                     const std::string& keyword = "", int page = 1,
                                                     int page_size = 20) const;
    std::vector<InvoiceTask> list_unsynced_tasks() const;

    // Reference caches. Refreshes only add or change rows; a subject without `public_id` fails the
    // whole subject refresh. Products and QR codes without an id are skipped.
    void sync_subject_cache(const nlohmann::json& subjects) const;
    std::vector<InvoiceSubject> list_cached_subjects() const;
    std::optional<InvoiceSubject> get_subject_by_name(const std::string& name) const;
    void save_default_subject(const std::string& subject_id) const;
    void update_subject_cache(const std::string& subject_id, const std::string& bank_name,
                              const std::string& bank_account, bool bank_info_preset) const;
    std::vector<PendingSubjectUpdate> get_pending_subject_updates() const;
    void mark_subject_synced(const std::string& subject_id) const;
    void delete_cached_subject(const std::string& subject_id) const;
    void sync_product_cache(const nlohmann::json& products) const;
    std::vector<Product> list_cached_products() const;
    void delete_cached_product(const std::string& product_id) const;
    void sync_qrcode_cache(const nlohmann::json& qrcodes) const;
    std::vector<QrCode> list_cached_qrcodes() const;
    void delete_cached_qrcode(const std::string& qrcode_id) const;
    void sync_tax_regions(const nlohmann::json& regions) const;
    std::vector<TaxRegion> list_cached_tax_regions() const;
    std::string get_cached_tax_url(const std::string& province) const;
    // Replaces the whole list; expired announcements are left out when listing.
    void sync_sidebar_announcements(const nlohmann::json& announcements) const;
    std::vector<SidebarAnnouncement> list_sidebar_announcements() const;
    void save_support_contact(const nlohmann::json& contact) const;
    SupportContact get_support_contact() const;

    // E-mail configurations. Each operation reads or writes its keys in one transaction.
    void save_email_config(const std::string& provider, const std::string& email,
                           const std::string& password, const std::string& smtp_server,
                           const std::string& smtp_port, bool use_ssl,
                           bool mark_pending_sync = true) const;
    EmailConfig load_email_config() const;
    EmailConfig load_email_profile(const std::string& provider) const;
    EmailCloudConfig load_email_config_for_cloud() const;
    bool import_email_config_from_cloud(const nlohmann::json& config) const;
    int import_email_configs_from_cloud(const nlohmann::json& configs,
                                        const nlohmann::json& active_config) const;
    std::optional<EmailCloudConfig> get_pending_email_config_sync() const;
    void mark_email_config_synced() const;
    void mark_email_config_sync_failed(const std::string& error) const;

    // The official PDF upload queue.
    void queue_official_pdf_upload(const std::string& task_id, const std::string& pdf_path,
                                   const std::string& file_name, std::int64_t file_size,
                                   const std::string& sha256,
                                   const std::string& reservation_id) const;
    std::vector<OfficialPdfUpload> list_official_pdf_uploads_for_processing(int limit = 1) const;
    OfficialPdfUploadCounts official_pdf_upload_counts() const;
    void mark_official_pdf_upload_status(const std::string& task_id, const std::string& status,
                                         const std::string& error = "",
                                         const std::string& qiniu_key = "") const;

  private:
    std::filesystem::path db_path_;
    crypto::CredentialCrypto crypto_;
};

}  // namespace kestrova::store
