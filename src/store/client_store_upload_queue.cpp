// The queue of invoice PDFs waiting for upload to object storage for official sending.
#include "core/clock.h"
#include "store/client_store.h"
#include "store/schema.h"
#include "store/store_connection.h"

namespace kestrova::store {
namespace {

using Mode = StoreConnection::Mode;

}  // namespace

void ClientStore::queue_official_pdf_upload(const std::string& task_id, const std::string& pdf_path,
                                            const std::string& file_name, std::int64_t file_size,
                                            const std::string& sha256,
                                            const std::string& reservation_id) const {
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::official_pdf_upload_queue);
    // Queueing again restarts a waiting, failed or interrupted upload with the newest file; a
    // finished one stays finished.
    SQLite::Statement upsert = connection.prepare(
        "INSERT INTO official_pdf_upload_queue (task_id, pdf_path, file_name, file_size, sha256, "
        "reservation_id, "
        "qiniu_key, status, attempts, last_error, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, '', 'pending', 0, '', ?, ?) "
        "ON CONFLICT(task_id) DO UPDATE SET pdf_path = excluded.pdf_path, file_name = "
        "excluded.file_name, "
        "file_size = excluded.file_size, sha256 = excluded.sha256, reservation_id = "
        "excluded.reservation_id, "
        "last_error = '', updated_at = excluded.updated_at, "
        "status = CASE WHEN status IN ('uploaded', 'completed') THEN status ELSE 'pending' END");
    const std::string now = core::now_iso();
    upsert.bind(1, task_id);
    upsert.bind(2, pdf_path);
    upsert.bind(3, file_name);
    upsert.bind(4, static_cast<int64_t>(file_size));
    upsert.bind(5, sha256);
    upsert.bind(6, reservation_id);
    upsert.bind(7, now);
    upsert.bind(8, now);
    upsert.exec();
    connection.commit();
}

std::vector<OfficialPdfUpload> ClientStore::list_official_pdf_uploads_for_processing(
    int limit) const {
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::official_pdf_upload_queue);
    SQLite::Statement query = connection.prepare(
        "SELECT task_id, pdf_path, file_name, file_size, sha256, reservation_id, qiniu_key, "
        "status, attempts, "
        "last_error, created_at, updated_at FROM official_pdf_upload_queue "
        "WHERE status IN ('pending', 'authorize_failed', 'upload_failed', 'complete_failed') "
        "ORDER BY created_at ASC, task_id ASC LIMIT ?");
    query.bind(1, std::max(limit, 0));
    std::vector<OfficialPdfUpload> uploads;
    while (query.executeStep()) {
        OfficialPdfUpload u;
        u.task_id = query.getColumn(0).getString();
        u.pdf_path = query.getColumn(1).getString();
        u.file_name = query.getColumn(2).getString();
        u.file_size = query.getColumn(3).getInt64();
        u.sha256 = query.getColumn(4).getString();
        u.reservation_id = query.getColumn(5).getString();
        u.qiniu_key = query.getColumn(6).getString();
        u.status = query.getColumn(7).getString();
        u.attempts = query.getColumn(8).getInt();
        u.last_error = query.getColumn(9).getString();
        u.created_at = query.getColumn(10).getString();
        u.updated_at = query.getColumn(11).getString();
        uploads.push_back(std::move(u));
    }
    connection.commit();
    return uploads;
}

OfficialPdfUploadCounts ClientStore::official_pdf_upload_counts() const {
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::official_pdf_upload_queue);
    SQLite::Statement query = connection.prepare(
        "SELECT "
        "COALESCE(SUM(status IN ('pending', 'authorize_failed', 'upload_failed', "
        "'complete_failed')), 0), "
        "COALESCE(SUM(status IN ('authorizing', 'uploading', 'completing')), 0), "
        "COALESCE(SUM(status = 'uploaded'), 0), COALESCE(SUM(status = 'failed'), 0) "
        "FROM official_pdf_upload_queue");
    OfficialPdfUploadCounts counts;
    if (query.executeStep()) {
        counts.waiting = query.getColumn(0).getInt();
        counts.uploading = query.getColumn(1).getInt();
        counts.uploaded = query.getColumn(2).getInt();
        counts.failed = query.getColumn(3).getInt();
    }
    connection.commit();
    return counts;
}

void ClientStore::mark_official_pdf_upload_status(const std::string& task_id,
                                                  const std::string& status,
                                                  const std::string& error,
                                                  const std::string& qiniu_key) const {
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::official_pdf_upload_queue);
    std::string sql = "UPDATE official_pdf_upload_queue SET status = ?, updated_at = ?";
    sql += error.empty() ? ", last_error = ''" : ", last_error = ?, attempts = attempts + 1";
    if (!qiniu_key.empty()) sql += ", qiniu_key = ?";
    sql += " WHERE task_id = ?";
    SQLite::Statement update = connection.prepare(sql);
    int index = 1;
    update.bind(index++, status);
    update.bind(index++, core::now_iso());
    if (!error.empty()) update.bind(index++, cut_error_text(error));
    if (!qiniu_key.empty()) update.bind(index++, qiniu_key);
    update.bind(index, task_id);
    update.exec();
    connection.commit();
}

}  // namespace kestrova::store
