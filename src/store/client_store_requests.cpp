// Invoice requests and the approval queue: local review work is never overwritten by the
// service's copies.
#include "core/clock.h"
#include "core/json_fields.h"
#include "core/uuid.h"
#include "store/client_store.h"
#include "store/store_connection.h"

namespace kestrova::store {
namespace {

using Mode = StoreConnection::Mode;

// Non-ASCII text is written literally; invalid UTF-8 is replaced rather than failing the write.
std::string dump_record(const nlohmann::json& record) {
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

InvoiceRequest read_request_row(SQLite::Statement& row) {
    nlohmann::json record = nlohmann::json::parse(row.getColumn(1).getString(), nullptr, false);
    if (!record.is_object()) record = nlohmann::json::object();
    if (!record.contains("id")) record["id"] = row.getColumn(0).getString();
    record["local_status"] = row.getColumn(2).getString();
    return request_from_record(std::move(record));
}

// The unsent approval of a request, if any: its operation id.
std::optional<std::string> unsent_approval(StoreConnection& connection,
                                           const std::string& request_id) {
    SQLite::Statement query = connection.prepare(
        "SELECT local_operation_id FROM approval_queue WHERE request_id = ? AND status IN "
        "('queued', 'failed') "
        "ORDER BY id LIMIT 1");
    query.bind(1, request_id);
    return first_text(query);
}

void set_request_status(StoreConnection& connection, const std::string& request_id,
                        const char* status, const std::string& now) {
    SQLite::Statement update =
        connection.prepare("UPDATE invoice_requests SET status = ?, updated_at = ? WHERE id = ?");
    update.bind(1, status);
    update.bind(2, now);
    update.bind(3, request_id);
    update.exec();
}

// Marks an approval entry and its request after a send.
void finish_approval(const std::filesystem::path& db_path, const std::string& local_operation_id,
                     bool sent, const std::string& error) {
    StoreConnection connection(db_path, Mode::write);
    SQLite::Statement find =
        connection.prepare("SELECT request_id FROM approval_queue WHERE local_operation_id = ?");
    find.bind(1, local_operation_id);
    const std::optional<std::string> request_id = first_text(find);
    if (!request_id) return;
    const std::string now = core::now_iso();
    SQLite::Statement update =
        connection.prepare(sent ? "UPDATE approval_queue SET status = 'synced', last_error = '', "
                                  "updated_at = ? WHERE local_operation_id = ?"
                                : "UPDATE approval_queue SET status = 'failed', attempts = "
                                  "attempts + 1, last_error = ?, updated_at = ? "
                                  "WHERE local_operation_id = ?");
    int index = 1;
    if (!sent) update.bind(index++, cut_error_text(error));
    update.bind(index++, now);
    update.bind(index, local_operation_id);
    update.exec();
    set_request_status(connection, *request_id, sent ? REQUEST_SYNCED : REQUEST_SYNC_FAILED, now);
    connection.commit();
}

}  // namespace

std::vector<InvoiceRequest> ClientStore::upsert_pending_requests(
    const nlohmann::json& requests) const {
    std::vector<InvoiceRequest> fresh;
    if (!requests.is_array()) return fresh;
    StoreConnection connection(db_path_, Mode::write);
    SQLite::Statement existing =
        connection.prepare("SELECT status FROM invoice_requests WHERE id = ?");
    SQLite::Statement insert = connection.prepare(
        "INSERT INTO invoice_requests (id, invoice_subject_id, payload_json, status, seen_at, "
        "updated_at) "
        "VALUES (?, ?, ?, 'submitted', ?, ?)");
    SQLite::Statement update = connection.prepare(
        "UPDATE invoice_requests SET invoice_subject_id = ?, payload_json = ?, updated_at = ? "
        "WHERE id = ? AND status = 'submitted'");
    for (const nlohmann::json& request : requests) {
        const std::string id = core::text_field(request, "id");
        if (id.empty()) throw StoreError("service request record without id");
        const std::string subject_id = invoice_subject_id_from_payload(request);
        const std::string payload_json = dump_record(request);
        const std::string now = core::now_iso();
        existing.bind(1, id);
        const bool known = existing.executeStep();
        existing.reset();
        if (!known) {
            insert.bind(1, id);
            insert.bind(2, subject_id);
            insert.bind(3, payload_json);
            insert.bind(4, now);
            insert.bind(5, now);
            insert.exec();
            insert.reset();
            nlohmann::json record = request;
            record["local_status"] = REQUEST_SUBMITTED;
            fresh.push_back(request_from_record(std::move(record)));
        } else {
            update.bind(1, subject_id);
            update.bind(2, payload_json);
            update.bind(3, now);
            update.bind(4, id);
            update.exec();
            update.reset();
        }
    }
    connection.commit();
    return fresh;
}

int ClientStore::mark_missing_pending_requests_synced(
    const std::set<std::string>& server_request_ids, const std::string& subject_id) const {
    StoreConnection connection(db_path_, Mode::write);
    // The service's ids go into a temporary table, so the statement needs no list of placeholders.
    connection.execute("CREATE TEMP TABLE IF NOT EXISTS server_request_ids (id TEXT PRIMARY KEY)");
    connection.execute("DELETE FROM server_request_ids");
    SQLite::Statement add =
        connection.prepare("INSERT OR IGNORE INTO server_request_ids (id) VALUES (?)");
    for (const std::string& id : server_request_ids) {
        add.bind(1, id);
        add.exec();
        add.reset();
    }
    std::string sql =
        "UPDATE invoice_requests SET status = 'synced', updated_at = ? WHERE status = 'submitted' "
        "AND id NOT IN (SELECT id FROM server_request_ids)";
    if (!subject_id.empty()) sql += " AND invoice_subject_id = ?";
    SQLite::Statement update = connection.prepare(sql);
    update.bind(1, core::now_iso());
    if (!subject_id.empty()) update.bind(2, subject_id);
    const int hidden = update.exec();
    connection.commit();
    return hidden;
}

void ClientStore::mark_request_synced(const std::string& request_id) const {
    StoreConnection connection(db_path_, Mode::write);
    set_request_status(connection, request_id, REQUEST_SYNCED, core::now_iso());
    connection.commit();
}

std::vector<InvoiceRequest> ClientStore::list_requests(const std::string& subject_id) const {
    StoreConnection connection(db_path_, Mode::read);
    std::string sql =
        "SELECT id, payload_json, status, updated_at FROM invoice_requests "
        "WHERE status IN ('submitted', 'approved_local', 'sync_failed')";
    if (!subject_id.empty()) sql += " AND invoice_subject_id = ?";
    sql += " ORDER BY updated_at DESC, id DESC";
    SQLite::Statement query = connection.prepare(sql);
    if (!subject_id.empty()) query.bind(1, subject_id);
    struct Listed {
        std::string sort_time;
        InvoiceRequest request;
    };
    std::vector<Listed> listed;
    while (query.executeStep()) {
        InvoiceRequest request = read_request_row(query);
        std::string sort_time =
            request.created_at.empty() ? query.getColumn(3).getString() : request.created_at;
        listed.push_back(Listed{std::move(sort_time), std::move(request)});
    }
    connection.commit();
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed& a, const Listed& b) { return a.sort_time > b.sort_time; });
    std::vector<InvoiceRequest> requests;
    requests.reserve(listed.size());
    for (Listed& entry : listed) requests.push_back(std::move(entry.request));
    return requests;
}

std::optional<InvoiceRequest> ClientStore::get_request(const std::string& request_id) const {
    StoreConnection connection(db_path_, Mode::read);
    SQLite::Statement query =
        connection.prepare("SELECT id, payload_json, status FROM invoice_requests WHERE id = ?");
    query.bind(1, request_id);
    std::optional<InvoiceRequest> request;
    if (query.executeStep()) request = read_request_row(query);
    connection.commit();
    return request;
}

void ClientStore::update_request_payload(const std::string& request_id,
                                         const nlohmann::json& payload) const {
    if (!payload.is_object()) return;
    StoreConnection connection(db_path_, Mode::write);
    nlohmann::json record = payload;
    record.erase("local_status");
    SQLite::Statement update = connection.prepare(
        "UPDATE invoice_requests SET invoice_subject_id = ?, payload_json = ?, updated_at = ? "
        "WHERE id = ? AND status IN ('submitted', 'approved_local', 'sync_failed')");
    update.bind(1, invoice_subject_id_from_payload(record));
    update.bind(2, dump_record(record));
    update.bind(3, core::now_iso());
    update.bind(4, request_id);
    update.exec();
    connection.commit();
}

std::string ClientStore::queue_approval(const std::string& request_id,
                                        const nlohmann::json& payload) const {
    nlohmann::json approval = payload.is_object() ? payload : nlohmann::json::object();
    std::string operation_id = core::text_field(approval, "local_operation_id");
    if (operation_id.empty()) operation_id = core::uuid4();
    const std::string now = core::now_iso();

    StoreConnection connection(db_path_, Mode::write);
    const std::optional<std::string> unsent = unsent_approval(connection, request_id);
    if (unsent) operation_id = *unsent;
    approval["local_operation_id"] = operation_id;
    approval["request_id"] = request_id;
    if (unsent) {
        SQLite::Statement update = connection.prepare(
            "UPDATE approval_queue SET payload_json = ?, status = 'queued', last_error = '', "
            "updated_at = ? "
            "WHERE local_operation_id = ?");
        update.bind(1, dump_record(approval));
        update.bind(2, now);
        update.bind(3, operation_id);
        update.exec();
    } else {
        SQLite::Statement insert = connection.prepare(
            "INSERT INTO approval_queue (local_operation_id, request_id, payload_json, status, "
            "attempts, last_error, "
            "created_at, updated_at) VALUES (?, ?, ?, 'queued', 0, '', ?, ?)");
        insert.bind(1, operation_id);
        insert.bind(2, request_id);
        insert.bind(3, dump_record(approval));
        insert.bind(4, now);
        insert.bind(5, now);
        insert.exec();
    }
    set_request_status(connection, request_id, REQUEST_APPROVED_LOCAL, now);
    connection.commit();
    return operation_id;
}

void ClientStore::update_queued_approval_payload(const std::string& request_id,
                                                 const nlohmann::json& payload) const {
    nlohmann::json approval = payload.is_object() ? payload : nlohmann::json::object();
    approval["request_id"] = request_id;
    StoreConnection connection(db_path_, Mode::write);
    const std::optional<std::string> unsent = unsent_approval(connection, request_id);
    if (!unsent) return;
    approval["local_operation_id"] = *unsent;
    SQLite::Statement update = connection.prepare(
        "UPDATE approval_queue SET payload_json = ?, status = 'queued', last_error = '', "
        "updated_at = ? "
        "WHERE local_operation_id = ?");
    update.bind(1, dump_record(approval));
    update.bind(2, core::now_iso());
    update.bind(3, *unsent);
    update.exec();
    connection.commit();
}

std::vector<QueuedApproval> ClientStore::queued_approvals(int limit) const {
    StoreConnection connection(db_path_, Mode::read);
    SQLite::Statement query = connection.prepare(
        "SELECT local_operation_id, request_id, payload_json, attempts FROM approval_queue "
        "WHERE status IN ('queued', 'failed') ORDER BY created_at ASC, id ASC LIMIT ?");
    query.bind(1, std::max(limit, 0));
    std::vector<QueuedApproval> approvals;
    while (query.executeStep()) {
        QueuedApproval approval;
        approval.local_operation_id = query.getColumn(0).getString();
        approval.request_id = query.getColumn(1).getString();
        approval.attempts = query.getColumn(3).getInt();
        approval.payload = nlohmann::json::parse(query.getColumn(2).getString(), nullptr, false);
        if (!approval.payload.is_object()) approval.payload = nlohmann::json::object();
        approval.payload["attempts"] = approval.attempts;
        approvals.push_back(std::move(approval));
    }
    connection.commit();
    return approvals;
}

void ClientStore::mark_synced(const std::string& local_operation_id) const {
    finish_approval(db_path_, local_operation_id, true, "");
}

void ClientStore::mark_failed(const std::string& local_operation_id,
                              const std::string& error) const {
    finish_approval(db_path_, local_operation_id, false, error);
}

}  // namespace kestrova::store
