// The queue of invoice PDFs waiting for upload to object storage for official sending.
#include <algorithm>
#include <array>
#include <utility>

#include "core/clock.h"
#include "store/client_store.h"
#include "store/column_list.h"
#include "store/iso_time.h"
#include "store/record_columns.h"
#include "store/schema.h"
#include "store/settings_batch.h"
#include "store/store_connection.h"

namespace kestrova::store {
namespace {

// The phases of an upload, and the waiting status a phase interrupted by the client's end
// returns to.
constexpr std::array<std::pair<const char*, const char*>, 3> INTERRUPTED_PHASES = {{
    {"authorizing", "authorize_failed"},
    {"uploading", "upload_failed"},
    {"completing", "complete_failed"},
}};

// Stored as last_error of every entry that requeue_stalled_official_pdf_uploads puts back,
// whichever of the three phases it was in; the phase itself survives only in the waiting status
// chosen for it.
constexpr const char* INTERRUPTED_ERROR = "上传中断（客户端已退出），将重新上传";

}  // namespace

// Keeps one row per task: the conflict on task_id turns a second insert into an update. The
// columns that the update does not name (created_at, attempts and qiniu_key) keep the values of
// the earlier queueing.
void ClientStore::queue_official_pdf_upload(const std::string& task_id, const std::string& pdf_path,
                                            const std::string& file_name, std::int64_t file_size,
                                            const std::string& sha256,
                                            const std::string& reservation_id) const {
    write_transaction(db_path_, "queue_official_pdf_upload", [&](StoreConnection& connection) {
        // Has to come before the prepare below, because SQLite resolves table names while
        // preparing and fails on a table that does not exist.
        ensure_table(connection, OnDemandTable::official_pdf_upload_queue);
        // Queueing again restarts a waiting, failed or interrupted upload with the newest file; a
        // finished one stays finished.
        SQLite::Statement upsert = connection.prepare(
            "INSERT INTO official_pdf_upload_queue (task_id, pdf_path, file_name, file_size, "
            "sha256, reservation_id, qiniu_key, status, attempts, last_error, created_at, "
            "updated_at) VALUES (?, ?, ?, ?, ?, ?, '', 'pending', 0, '', ?, ?) "
            "ON CONFLICT(task_id) DO UPDATE SET pdf_path = excluded.pdf_path, file_name = "
            "excluded.file_name, file_size = excluded.file_size, sha256 = excluded.sha256, "
            "reservation_id = excluded.reservation_id, last_error = '', updated_at = "
            "excluded.updated_at, "
            "status = CASE WHEN status IN ('uploaded', 'completed') THEN status ELSE 'pending' "
            "END");
        const std::string now = core::now_iso();
        upsert.bind(1, task_id);
        upsert.bind(2, pdf_path);
        upsert.bind(3, file_name);
        upsert.bind(4, static_cast<int64_t>(file_size));
        upsert.bind(5, sha256);
        upsert.bind(6, reservation_id);
        // Placeholders 7 and 8 are created_at and updated_at, since qiniu_key, status, attempts
        // and last_error are literals in the VALUES list. A new row starts with both times equal;
        // on a conflict only updated_at takes the new time.
        upsert.bind(7, now);
        upsert.bind(8, now);
        upsert.exec();
    });
}

// Returns waiting entries without claiming them: no status changes here, so a second call returns
// the same entries until they are marked with mark_official_pdf_upload_status. An entry in status
// 'failed' is not picked up until it is queued again.
std::vector<OfficialPdfUpload> ClientStore::list_official_pdf_uploads_for_processing(
    int limit) const {
    return read_transaction(
        db_path_, "list_official_pdf_uploads_for_processing", [&](StoreConnection& connection) {
            // Every status change sets updated_at, so the entry attempted least recently comes
            // first and one that keeps failing waits behind the others.
            SQLite::Statement query = connection.prepare(
                "SELECT " + column_list(column_names<OfficialPdfUpload>(upload_columns())) +
                " FROM official_pdf_upload_queue WHERE status IN ('pending', "
                "'authorize_failed', 'upload_failed', 'complete_failed') "
                "ORDER BY updated_at ASC, created_at ASC, task_id ASC LIMIT ?");
            // SQLite treats a negative LIMIT as no limit, so without the clamp a limit of -1 would
            // return the whole queue instead of nothing.
            query.bind(1, std::max(limit, 0));
            // Takes the same upload_columns() list as the SELECT above. The two must stay in step,
            // because a listed name that the statement does not select throws when the reader is
            // built.
            const RecordReader<OfficialPdfUpload> reader(query, upload_columns());
            std::vector<OfficialPdfUpload> uploads;
            while (query.executeStep()) uploads.push_back(reader.read(query));
            return uploads;
        });
}

// Sorts the rows into four sums by status; 'completed' falls into none of them. Rows with pending,
// upload_failed, uploading and completed give waiting 2, uploading 1, uploaded 0 and failed 0.
OfficialPdfUploadCounts ClientStore::official_pdf_upload_counts() const {
    return read_transaction(
        db_path_, "official_pdf_upload_counts", [](StoreConnection& connection) {
            // A comparison in SQLite yields 0 or 1, so SUM counts the rows that match. Over an
            // empty table SUM is NULL, which COALESCE turns into 0.
            SQLite::Statement query = connection.prepare(
                "SELECT "
                "COALESCE(SUM(status IN ('pending', 'authorize_failed', 'upload_failed', "
                "'complete_failed')), 0) AS waiting, "
                "COALESCE(SUM(status IN ('authorizing', 'uploading', 'completing')), 0) AS "
                "uploading, "
                "COALESCE(SUM(status = 'uploaded'), 0) AS uploaded, "
                "COALESCE(SUM(status = 'failed'), 0) AS failed "
                "FROM official_pdf_upload_queue");
            OfficialPdfUploadCounts counts;
            if (query.executeStep()) {
                counts.waiting = query.getColumn("waiting").getInt();
                counts.uploading = query.getColumn("uploading").getInt();
                counts.uploaded = query.getColumn("uploaded").getInt();
                counts.failed = query.getColumn("failed").getInt();
            }
            return counts;
        });
}

// Sets the status whatever the current one is, and a task_id without a row changes nothing and
// raises no error. A non-empty error counts as one more attempt, while an empty one clears
// last_error and leaves attempts alone. An empty qiniu_key keeps the stored key.
void ClientStore::mark_official_pdf_upload_status(const std::string& task_id,
                                                  const std::string& status,
                                                  const std::string& error,
                                                  const std::string& qiniu_key) const {
    write_transaction(
        db_path_, "mark_official_pdf_upload_status", [&](StoreConnection& connection) {
            ensure_table(connection, OnDemandTable::official_pdf_upload_queue);
            std::string sql = "UPDATE official_pdf_upload_queue SET status = ?, updated_at = ?";
            sql +=
                error.empty() ? ", last_error = ''" : ", last_error = ?, attempts = attempts + 1";
            if (!qiniu_key.empty()) sql += ", qiniu_key = ?";
            sql += " WHERE task_id = ?";
            SQLite::Statement update = connection.prepare(sql);
            // The binds must follow the order in which the optional parts were added to the text.
            // With an error and a key, task_id is parameter 5; with neither it is parameter 3.
            int index = 1;
            update.bind(index++, status);
            update.bind(index++, core::now_iso());
            if (!error.empty()) update.bind(index++, cut_error_text(error));
            if (!qiniu_key.empty()) update.bind(index++, qiniu_key);
            update.bind(index, task_id);
            update.exec();
        });
}

// Puts entries stuck in a running phase back to that phase's waiting status and returns their task
// ids, ordered by updated_at. Each one counts as a further attempt.
std::vector<std::string> ClientStore::requeue_stalled_official_pdf_uploads(
    std::chrono::seconds stalled_for) const {
    const IsoTime cutoff = iso_now() - stalled_for;
    return write_transaction(
        db_path_, "requeue_stalled_official_pdf_uploads", [&](StoreConnection& connection) {
            SQLite::Statement stalled = connection.prepare(
                "SELECT task_id, status, updated_at FROM official_pdf_upload_queue WHERE status "
                "IN ('authorizing', 'uploading', 'completing') ORDER BY updated_at, task_id");
            // The rows are collected before any update, because the updates change the status and
            // updated_at that the SELECT filters and sorts by while it is stepping.
            std::vector<std::pair<std::string, std::string>> found;  // task id, status
            while (stalled.executeStep()) {
                // A time that does not read counts as stalled: nothing else would ever move it.
                const std::optional<IsoTime> changed =
                    parse_iso_time(stalled.getColumn("updated_at").getString());
                // An entry exactly at the cutoff is requeued. With stalled_for at 600 seconds and
                // the time 12:00:00, a change at 11:50:00 is taken and one at 11:50:01 is left.
                if (changed && *changed > cutoff) continue;
                found.emplace_back(stalled.getColumn("task_id").getString(),
                                   stalled.getColumn("status").getString());
            }
            SQLite::Statement requeue = connection.prepare(
                "UPDATE official_pdf_upload_queue SET status = ?, last_error = ?, attempts = "
                "attempts + 1, updated_at = ? WHERE task_id = ?");
            const std::string now = core::now_iso();
            std::vector<std::string> requeued;
            for (const auto& [task_id, status] : found) {
                // The search always finds an entry because the SELECT admits just the three
                // statuses in INTERRUPTED_PHASES; 'uploading' becomes 'upload_failed'. A status
                // added to the SELECT needs a pair in that table too, or phase would be the end
                // iterator when it is dereferenced.
                const auto phase =
                    std::find_if(INTERRUPTED_PHASES.begin(), INTERRUPTED_PHASES.end(),
                                 [&](const auto& entry) { return status == entry.first; });
                requeue.bind(1, phase->second);
                requeue.bind(2, INTERRUPTED_ERROR);
                requeue.bind(3, now);
                requeue.bind(4, task_id);
                requeue.exec();
                // SQLite refuses new bindings on a statement that has been stepped until it is
                // reset, so the next round of the loop depends on this.
                requeue.reset();
                requeued.push_back(task_id);
            }
            return requeued;
        });
}

void ClientStore::save_official_email_quota(const model::OfficialEmailQuota& quota,
                                            bool with_size_limit) const {
    // An absent count is stored as empty text, which keeps it distinct from a real zero, stored as
    // "0".
    const auto text = [](const std::optional<std::int64_t>& count) {
        return count ? std::to_string(*count) : std::string();
    };
    std::vector<std::pair<std::string, std::string>> values{
        {OFFICIAL_EMAIL_REMAINING_COUNT_KEY, text(quota.remaining_count)},
        {OFFICIAL_EMAIL_PENDING_DELIVERY_COUNT_KEY, std::to_string(quota.pending_delivery_count)}};
    // Without the flag the stored size limit is not written at all, so its earlier value stays;
    // with the flag, an absent limit overwrites it with empty text.
    if (with_size_limit)
        values.emplace_back(OFFICIAL_EMAIL_PDF_MAX_BYTES_KEY, text(quota.pdf_max_bytes));
    write_settings(db_path_, values);
}

// Joins the paths of queue entries not yet completed or failed with those of held tasks. An entry
// in status 'uploaded' is still protected, until it becomes 'completed'. Paths are returned as
// stored, so a lookup must use the same spelling.
std::set<std::string> ClientStore::protected_pdf_paths() const {
    return read_transaction(db_path_, "protected_pdf_paths", [](StoreConnection& connection) {
        // A held task's PDF may be the only copy of an invoice the merchant has yet to confirm.
        SQLite::Statement query = connection.prepare(
            "SELECT pdf_path FROM official_pdf_upload_queue WHERE status NOT IN "
            "('completed', 'failed') AND pdf_path != '' "
            "UNION SELECT local_pdf_path FROM invoice_tasks WHERE issue_hold != '' AND "
            "local_pdf_path != ''");
        std::set<std::string> paths;
        while (query.executeStep()) paths.insert(query.getColumn(0).getString());
        return paths;
    });
}

}  // namespace kestrova::store
