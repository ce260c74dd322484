// Invoice requests and the approval queue: local review work is never overwritten by the
// service's copies.
#include <algorithm>
#include <iterator>
#include <span>

#include "core/clock.h"
#include "core/json_depth.h"
#include "core/json_fields.h"
#include "core/text.h"
#include "core/uuid.h"
#include "store/client_store.h"
#include "store/store_connection.h"

namespace kestrova::store {
namespace {

using model::InvoiceRequest;
using model::QueuedApproval;
using model::ReviewPayload;

// The stored record: the request as the service sent it, with local edits written over it.
std::string request_record_text(const InvoiceRequest& request) {
    return core::dump_json(nlohmann::json(request));
}

// A stored JSON object; an unreadable one (or one nested deeper than any record) reads as empty.
nlohmann::json stored_object(const std::string& text) {
    nlohmann::json value = core::parse_bounded_json(text);
    return value.is_object() ? value : nlohmann::json::object();
}

// The request of a row (selecting id, payload_json and status, read by name): whole, or its
// typed members only.
enum class RequestRead { whole, fields };

InvoiceRequest read_request_row(SQLite::Statement& row, RequestRead read = RequestRead::whole) {
    nlohmann::json record = stored_object(row.getColumn("payload_json").getString());
    if (!record.contains("id")) record["id"] = row.getColumn("id").getString();
    InvoiceRequest request =
        read == RequestRead::whole ? record.get<InvoiceRequest>() : model::request_fields(record);
    request.local_status = row.getColumn("status").getString();
    return request;
}

// The approval payload as stored: the review with its request and operation id.
std::string approval_text(ReviewPayload payload, const std::string& request_id,
                          const std::string& operation_id) {
    payload.request_id = request_id;
    payload.local_operation_id = operation_id;
    return core::dump_json(nlohmann::json(payload));
}

// The unsent approval of a request, if any: its operation id.
std::optional<std::string> unsent_approval(StoreConnection& connection,
                                           const std::string& request_id) {
    SQLite::Statement query = connection.prepare(
        "SELECT local_operation_id FROM approval_queue WHERE request_id = ? AND status IN "
        "('queued', 'failed') ORDER BY id LIMIT 1");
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

void requeue_approval(StoreConnection& connection, const std::string& operation_id,
                      const std::string& payload_text, const std::string& now) {
    SQLite::Statement update = connection.prepare(
        "UPDATE approval_queue SET payload_json = ?, status = 'queued', last_error = '', "
        "updated_at = ? WHERE local_operation_id = ?");
    update.bind(1, payload_text);
    update.bind(2, now);
    update.bind(3, operation_id);
    update.exec();
}

// Marks an approval entry and its request after a send.
void finish_approval(const std::filesystem::path& db_path, const std::string& local_operation_id,
                     bool sent, const std::string& error) {
    write_transaction(
        db_path, sent ? "mark_synced" : "mark_failed", [&](StoreConnection& connection) {
            SQLite::Statement find = connection.prepare(
                "SELECT request_id FROM approval_queue WHERE local_operation_id = ?");
            find.bind(1, local_operation_id);
            const std::optional<std::string> request_id = first_text(find);
            if (!request_id) return;
            const std::string now = core::now_iso();
            SQLite::Statement update = connection.prepare(
                sent ? "UPDATE approval_queue SET status = 'synced', last_error = '', updated_at = "
                       "? "
                       "WHERE local_operation_id = ?"
                     : "UPDATE approval_queue SET status = 'failed', attempts = attempts + 1, "
                       "last_error = ?, updated_at = ? WHERE local_operation_id = ?");
            int index = 1;
            if (!sent) update.bind(index++, cut_error_text(error));
            update.bind(index++, now);
            update.bind(index, local_operation_id);
            update.exec();
            set_request_status(connection, *request_id,
                               sent ? model::REQUEST_SYNCED : model::REQUEST_SYNC_FAILED, now);
        });
}

// Stores one chunk of received requests; answers the new ones.
std::vector<InvoiceRequest> upsert_request_chunk(StoreConnection& connection,
                                                 std::span<const InvoiceRequest> requests) {
    std::vector<InvoiceRequest> fresh;
    SQLite::Statement existing =
        connection.prepare("SELECT status FROM invoice_requests WHERE id = ?");
    SQLite::Statement insert = connection.prepare(
        "INSERT INTO invoice_requests (id, invoice_subject_id, payload_json, status, seen_at, "
        "updated_at) VALUES (?, ?, ?, 'submitted', ?, ?)");
    SQLite::Statement update = connection.prepare(
        "UPDATE invoice_requests SET invoice_subject_id = ?, payload_json = ?, updated_at = ? "
        "WHERE id = ? AND status = 'submitted'");
    for (const InvoiceRequest& request : requests) {
        const std::string payload_text = request_record_text(request);
        const std::string now = core::now_iso();
        existing.bind(1, request.id);
        const bool known = existing.executeStep();
        existing.reset();
        if (!known) {
            insert.bind(1, request.id);
            insert.bind(2, request.invoice_subject_id);
            insert.bind(3, payload_text);
            insert.bind(4, now);
            insert.bind(5, now);
            insert.exec();
            insert.reset();
            InvoiceRequest stored = request;
            stored.local_status = model::REQUEST_SUBMITTED;
            fresh.push_back(std::move(stored));
        } else {
            update.bind(1, request.invoice_subject_id);
            update.bind(2, payload_text);
            update.bind(3, now);
            update.bind(4, request.id);
            update.exec();
            update.reset();
        }
    }
    return fresh;
}

}  // namespace

std::vector<InvoiceRequest> ClientStore::upsert_pending_requests(
    const std::vector<InvoiceRequest>& requests) const {
    // Checked before anything is written, so a refused list stores nothing.
    for (const InvoiceRequest& request : requests) {
        if (core::trim(request.id).empty()) throw StoreError("service request record without id");
    }
    std::vector<InvoiceRequest> fresh;
    write_in_chunks(
        db_path_, "upsert_pending_requests", requests.size(), MERGE_CHUNK_SIZE, MERGE_CHUNK_MAX,
        [&](StoreConnection& connection, std::size_t first, std::size_t last) {
            std::vector<InvoiceRequest> chunk_fresh =
                upsert_request_chunk(connection, std::span(requests).subspan(first, last - first));
            std::move(chunk_fresh.begin(), chunk_fresh.end(), std::back_inserter(fresh));
        });
    return fresh;
}

int ClientStore::mark_missing_pending_requests_synced(
    const std::set<std::string>& server_request_ids, const std::string& subject_id) const {
    return write_transaction(
        db_path_, "mark_missing_pending_requests_synced", [&](StoreConnection& connection) {
            // The service's ids go into a temporary table, so the statement needs no list of
            // placeholders.
            connection.execute(
                "CREATE TEMP TABLE IF NOT EXISTS server_request_ids (id TEXT PRIMARY KEY)");
            connection.execute("DELETE FROM server_request_ids");
            SQLite::Statement add =
                connection.prepare("INSERT OR IGNORE INTO server_request_ids (id) VALUES (?)");
            for (const std::string& id : server_request_ids) {
                add.bind(1, id);
                add.exec();
                add.reset();
            }
            std::string sql =
                "UPDATE invoice_requests SET status = 'synced', updated_at = ? WHERE status = "
                "'submitted' AND id NOT IN (SELECT id FROM server_request_ids)";
            if (!subject_id.empty()) sql += " AND invoice_subject_id = ?";
            SQLite::Statement update = connection.prepare(sql);
            update.bind(1, core::now_iso());
            if (!subject_id.empty()) update.bind(2, subject_id);
            return update.exec();
        });
}

void ClientStore::mark_request_synced(const std::string& request_id) const {
    write_transaction(db_path_, "mark_request_synced", [&](StoreConnection& connection) {
        set_request_status(connection, request_id, model::REQUEST_SYNCED, core::now_iso());
    });
}

std::vector<InvoiceRequest> ClientStore::list_requests(const std::string& subject_id) const {
    struct Listed {
        std::string sort_time;
        InvoiceRequest request;
    };
    std::vector<Listed> listed =
        read_transaction(db_path_, "list_requests", [&](StoreConnection& connection) {
            std::string sql =
                "SELECT id, payload_json, status, updated_at FROM invoice_requests "
                "WHERE status IN ('submitted', 'approved_local', 'sync_failed')";
            if (!subject_id.empty()) sql += " AND invoice_subject_id = ?";
            sql += " ORDER BY updated_at DESC, id DESC";
            SQLite::Statement query = connection.prepare(sql);
            if (!subject_id.empty()) query.bind(1, subject_id);
            std::vector<Listed> rows;
            while (query.executeStep()) {
                InvoiceRequest request = read_request_row(query, RequestRead::fields);
                std::string sort_time = request.created_at.empty()
                                            ? query.getColumn("updated_at").getString()
                                            : request.created_at;
                rows.push_back(Listed{std::move(sort_time), std::move(request)});
            }
            return rows;
        });
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed& a, const Listed& b) { return a.sort_time > b.sort_time; });
    std::vector<InvoiceRequest> requests;
    requests.reserve(listed.size());
    for (Listed& entry : listed) requests.push_back(std::move(entry.request));
    return requests;
}

std::optional<InvoiceRequest> ClientStore::get_request(const std::string& request_id) const {
    return read_transaction(db_path_, "get_request", [&](StoreConnection& connection) {
        SQLite::Statement query = connection.prepare(
            "SELECT id, payload_json, status FROM invoice_requests WHERE id = ?");
        query.bind(1, request_id);
        std::optional<InvoiceRequest> request;
        if (query.executeStep()) request = read_request_row(query);
        return request;
    });
}

void ClientStore::update_request_payload(const std::string& request_id,
                                         const InvoiceRequest& request) const {
    write_transaction(db_path_, "update_request_payload", [&](StoreConnection& connection) {
        SQLite::Statement update = connection.prepare(
            "UPDATE invoice_requests SET invoice_subject_id = ?, payload_json = ?, updated_at = ? "
            "WHERE id = ? AND status IN ('submitted', 'approved_local', 'sync_failed')");
        update.bind(1, request.invoice_subject_id);
        update.bind(2, request_record_text(request));
        update.bind(3, core::now_iso());
        update.bind(4, request_id);
        update.exec();
    });
}

std::string ClientStore::queue_approval(const std::string& request_id,
                                        const ReviewPayload& payload) const {
    std::string operation_id = core::trim(payload.local_operation_id.value_or(""));
    if (operation_id.empty()) operation_id = core::uuid4();
    return write_transaction(db_path_, "queue_approval", [&](StoreConnection& connection) {
        const std::string now = core::now_iso();
        const std::optional<std::string> unsent = unsent_approval(connection, request_id);
        if (unsent) {
            requeue_approval(connection, *unsent, approval_text(payload, request_id, *unsent), now);
        } else {
            SQLite::Statement insert = connection.prepare(
                "INSERT INTO approval_queue (local_operation_id, request_id, payload_json, "
                "status, attempts, last_error, created_at, updated_at) "
                "VALUES (?, ?, ?, 'queued', 0, '', ?, ?)");
            insert.bind(1, operation_id);
            insert.bind(2, request_id);
            insert.bind(3, approval_text(payload, request_id, operation_id));
            insert.bind(4, now);
            insert.bind(5, now);
            insert.exec();
        }
        set_request_status(connection, request_id, model::REQUEST_APPROVED_LOCAL, now);
        return unsent.value_or(operation_id);
    });
}

void ClientStore::update_queued_approval_payload(const std::string& request_id,
                                                 const ReviewPayload& payload) const {
    write_transaction(db_path_, "update_queued_approval_payload", [&](StoreConnection& connection) {
        const std::optional<std::string> unsent = unsent_approval(connection, request_id);
        if (!unsent) return;
        requeue_approval(connection, *unsent, approval_text(payload, request_id, *unsent),
                         core::now_iso());
    });
}

std::vector<QueuedApproval> ClientStore::queued_approvals(int limit) const {
    return read_transaction(db_path_, "queued_approvals", [&](StoreConnection& connection) {
        // Every send outcome and every new payload sets updated_at, so the entry attempted least
        // recently comes first and one that keeps failing waits behind the others.
        SQLite::Statement query = connection.prepare(
            "SELECT local_operation_id, request_id, payload_json, attempts FROM approval_queue "
            "WHERE status IN ('queued', 'failed') ORDER BY updated_at ASC, id ASC LIMIT ?");
        query.bind(1, std::max(limit, 0));
        std::vector<QueuedApproval> approvals;
        while (query.executeStep()) {
            QueuedApproval approval;
            approval.local_operation_id = query.getColumn("local_operation_id").getString();
            approval.request_id = query.getColumn("request_id").getString();
            approval.payload =
                stored_object(query.getColumn("payload_json").getString()).get<ReviewPayload>();
            approval.payload.request_id = approval.request_id;
            approval.payload.local_operation_id = approval.local_operation_id;
            approval.attempts = query.getColumn("attempts").getInt64();
            approvals.push_back(std::move(approval));
        }
        return approvals;
    });
}

void ClientStore::mark_synced(const std::string& local_operation_id) const {
    finish_approval(db_path_, local_operation_id, true, "");
}

void ClientStore::mark_failed(const std::string& local_operation_id,
                              const std::string& error) const {
    finish_approval(db_path_, local_operation_id, false, error);
}

}  // namespace kestrova::store
