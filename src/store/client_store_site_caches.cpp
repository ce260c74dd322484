// The tax region and sidebar announcement caches and the support contact.
#include <array>

#include "core/clock.h"
#include "core/json_fields.h"
#include "core/text.h"
#include "store/client_store.h"
#include "store/iso_time.h"
#include "store/schema.h"
#include "store/store_connection.h"

namespace kestrova::store {
namespace {

using Mode = StoreConnection::Mode;

std::string first_text(const nlohmann::json& obj, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        std::string value = core::text_field(obj, key);
        if (!value.empty()) return value;
    }
    return "";
}

constexpr std::array<const char*, 6> SUPPORT_KEYS = {
    "support_qq",   "support_wechat",    "support_wechat_qr_url", "support_config_version",
    "support_note", "support_updated_at"};

}  // namespace

void ClientStore::sync_tax_regions(const nlohmann::json& regions) const {
    if (!regions.is_array()) return;
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::tax_region_cache);
    SQLite::Statement upsert = connection.prepare(
        "INSERT INTO tax_region_cache (province, tax_url, synced_at) VALUES (?, ?, ?) "
        "ON CONFLICT(province) DO UPDATE SET tax_url = excluded.tax_url, synced_at = "
        "excluded.synced_at");
    const std::string now = core::now_iso();
    for (const nlohmann::json& region : regions) {
        const std::string province = core::text_field(region, "province");
        const std::string tax_url = core::text_field(region, "tax_url");
        if (province.empty() || tax_url.empty()) continue;
        upsert.bind(1, province);
        upsert.bind(2, tax_url);
        upsert.bind(3, now);
        upsert.exec();
        upsert.reset();
    }
    connection.commit();
}

std::vector<TaxRegion> ClientStore::list_cached_tax_regions() const {
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::tax_region_cache);
    SQLite::Statement query = connection.prepare(
        "SELECT province, tax_url, synced_at FROM tax_region_cache ORDER BY province ASC");
    std::vector<TaxRegion> regions;
    while (query.executeStep()) {
        regions.push_back(TaxRegion{query.getColumn(0).getString(), query.getColumn(1).getString(),
                                    query.getColumn(2).getString()});
    }
    connection.commit();
    return regions;
}

std::string ClientStore::get_cached_tax_url(const std::string& province) const {
    const std::string key = core::trim(province);
    if (key.empty()) return "";
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::tax_region_cache);
    SQLite::Statement query =
        connection.prepare("SELECT tax_url FROM tax_region_cache WHERE province = ?");
    query.bind(1, key);
    const std::string tax_url = first_text(query).value_or("");
    connection.commit();
    return tax_url;
}

void ClientStore::sync_sidebar_announcements(const nlohmann::json& announcements) const {
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::sidebar_announcements_cache);
    connection.execute("DELETE FROM sidebar_announcements_cache");
    SQLite::Statement insert = connection.prepare(
        "INSERT OR REPLACE INTO sidebar_announcements_cache (id, title, url, is_pinned, pin_order, "
        "active_until, "
        "published_at, synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    const std::string now = core::now_iso();
    if (announcements.is_array()) {
        for (const nlohmann::json& item : announcements) {
            const std::string id = first_text(item, {"id", "public_id"});
            const std::string title = core::text_field(item, "title");
            const std::string url = core::text_field(item, "url");
            if (id.empty() || title.empty() || url.empty()) continue;
            insert.bind(1, id);
            insert.bind(2, title);
            insert.bind(3, url);
            insert.bind(4, item.contains("is_pinned") && truthy(item.at("is_pinned")) ? 1 : 0);
            insert.bind(5, static_cast<int64_t>(core::integer_field(item, "pin_order", 0)));
            insert.bind(6, core::text_field(item, "active_until"));
            insert.bind(7, core::text_field(item, "published_at"));
            insert.bind(8, now);
            insert.exec();
            insert.reset();
        }
    }
    connection.commit();
}

std::vector<SidebarAnnouncement> ClientStore::list_sidebar_announcements() const {
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::sidebar_announcements_cache);
    SQLite::Statement query = connection.prepare(
        "SELECT id, title, url, is_pinned, pin_order, active_until, published_at, synced_at "
        "FROM sidebar_announcements_cache ORDER BY is_pinned DESC, pin_order ASC, published_at "
        "DESC, id DESC");
    const IsoTime now = iso_now();
    std::vector<SidebarAnnouncement> announcements;
    while (query.executeStep()) {
        SidebarAnnouncement a;
        a.id = query.getColumn(0).getString();
        a.title = query.getColumn(1).getString();
        a.url = query.getColumn(2).getString();
        a.is_pinned = query.getColumn(3).getInt() != 0;
        a.pin_order = query.getColumn(4).getInt64();
        a.active_until = query.getColumn(5).getString();
        a.published_at = query.getColumn(6).getString();
        a.synced_at = query.getColumn(7).getString();
        // An expiry that is not a time never hides the announcement.
        const std::optional<IsoTime> until = parse_iso_time(a.active_until);
        if (until && *until < now) continue;
        announcements.push_back(std::move(a));
    }
    connection.commit();
    return announcements;
}

void ClientStore::save_support_contact(const nlohmann::json& contact) const {
    const SupportContact c = normalize_support_contact(contact);
    StoreConnection connection(db_path_, Mode::write);
    SQLite::Statement upsert = connection.prepare(
        "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = "
        "excluded.value");
    const std::array<const std::string*, 6> values = {
        &c.qq, &c.wechat, &c.wechat_qr_url, &c.config_version, &c.note, &c.updated_at};
    for (std::size_t i = 0; i < SUPPORT_KEYS.size(); ++i) {
        upsert.bind(1, SUPPORT_KEYS[i]);
        upsert.bind(2, *values[i]);
        upsert.exec();
        upsert.reset();
    }
    upsert.bind(1, "support_synced_at");
    upsert.bind(2, core::now_iso());
    upsert.exec();
    connection.commit();
}

SupportContact ClientStore::get_support_contact() const {
    StoreConnection connection(db_path_, Mode::read);
    SQLite::Statement query = connection.prepare("SELECT value FROM settings WHERE key = ?");
    const std::array<const char*, 6> fields = {
        "qq", "wechat", "wechat_qr_url", "config_version", "note", "updated_at"};
    nlohmann::json stored = nlohmann::json::object();
    for (std::size_t i = 0; i < SUPPORT_KEYS.size(); ++i) {
        query.bind(1, SUPPORT_KEYS[i]);
        stored[fields[i]] = first_text(query).value_or("");
        query.reset();
    }
    connection.commit();
    return normalize_support_contact(stored);
}

}  // namespace kestrova::store
