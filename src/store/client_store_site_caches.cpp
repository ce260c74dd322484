// The tax region and sidebar announcement caches and the support contact. Both caches are
// created at every open, so their readers need no schema step.
#include <array>

#include <spdlog/spdlog.h>

#include "core/clock.h"
#include "core/text.h"
#include "core/web_address.h"
#include "store/client_store.h"
#include "store/iso_time.h"
#include "store/schema.h"
#include "store/settings_batch.h"
#include "store/store_connection.h"

namespace kestrova::store {
namespace {

using model::SidebarAnnouncement;
using model::SupportContact;
using model::TaxRegion;

struct SupportKey {
    const char* key;
    std::string SupportContact::*field;
};

constexpr std::array<SupportKey, 6> SUPPORT_KEYS = {{
    {"support_qq", &SupportContact::qq},
    {"support_wechat", &SupportContact::wechat},
    {"support_wechat_qr_url", &SupportContact::wechat_qr_url},
    {"support_config_version", &SupportContact::config_version},
    {"support_note", &SupportContact::note},
    {"support_updated_at", &SupportContact::updated_at},
}};

}  // namespace

void ClientStore::sync_tax_regions(const std::vector<TaxRegion>& regions) const {
    write_transaction(db_path_, "sync_tax_regions", [&](StoreConnection& connection) {
        ensure_table(connection, OnDemandTable::tax_region_cache);
        SQLite::Statement upsert = connection.prepare(
            "INSERT INTO tax_region_cache (province, tax_url, synced_at) VALUES (?, ?, ?) "
            "ON CONFLICT(province) DO UPDATE SET tax_url = excluded.tax_url, synced_at = "
            "excluded.synced_at");
        const std::string now = core::now_iso();
        for (const TaxRegion& region : regions) {
            const std::string province = core::trim(region.province);
            const std::string tax_url = core::trim(region.tax_url);
            if (province.empty() || tax_url.empty()) continue;
            // A refused address never reaches the cache; the province keeps what it had.
            if (const auto refusal = core::web_address_refusal(tax_url)) {
                spdlog::warn("tax-site address '{}' of {} refused: {}",
                             core::quoted_web_address(tax_url), province, *refusal);
                continue;
            }
            upsert.bind(1, province);
            upsert.bind(2, tax_url);
            upsert.bind(3, now);
            upsert.exec();
            upsert.reset();
        }
    });
}

std::vector<TaxRegion> ClientStore::list_cached_tax_regions() const {
    return read_transaction(db_path_, "list_cached_tax_regions", [](StoreConnection& connection) {
        SQLite::Statement query = connection.prepare(
            "SELECT province, tax_url, synced_at FROM tax_region_cache ORDER BY province ASC");
        std::vector<TaxRegion> regions;
        while (query.executeStep()) {
            regions.push_back(TaxRegion{query.getColumn(0).getString(),
                                        query.getColumn(1).getString(),
                                        query.getColumn(2).getString()});
        }
        return regions;
    });
}

std::string ClientStore::get_cached_tax_url(const std::string& province) const {
    const std::string key = core::trim(province);
    if (key.empty()) return "";
    return read_transaction(db_path_, "get_cached_tax_url", [&](StoreConnection& connection) {
        SQLite::Statement query =
            connection.prepare("SELECT tax_url FROM tax_region_cache WHERE province = ?");
        query.bind(1, key);
        return first_text(query).value_or("");
    });
}

void ClientStore::forget_tax_site_addresses() const {
    write_transaction(db_path_, "forget_tax_site_addresses", [](StoreConnection& connection) {
        ensure_table(connection, OnDemandTable::tax_region_cache);
        connection.execute("DELETE FROM tax_region_cache");
        connection.execute("DELETE FROM settings WHERE key IN ('tax_province', 'tax_url')");
    });
}

void ClientStore::sync_sidebar_announcements(
    const std::vector<SidebarAnnouncement>& announcements) const {
    write_transaction(db_path_, "sync_sidebar_announcements", [&](StoreConnection& connection) {
        ensure_table(connection, OnDemandTable::sidebar_announcements_cache);
        connection.execute("DELETE FROM sidebar_announcements_cache");
        SQLite::Statement insert = connection.prepare(
            "INSERT OR REPLACE INTO sidebar_announcements_cache (id, title, url, is_pinned, "
            "pin_order, active_until, published_at, synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        const std::string now = core::now_iso();
        for (const SidebarAnnouncement& a : announcements) {
            const std::string id = core::trim(a.id);
            const std::string title = core::trim(a.title);
            const std::string url = core::trim(a.url);
            if (id.empty() || title.empty() || url.empty()) continue;
            insert.bind(1, id);
            insert.bind(2, title);
            insert.bind(3, url);
            insert.bind(4, a.is_pinned ? 1 : 0);
            insert.bind(5, static_cast<int64_t>(a.pin_order));
            insert.bind(6, a.active_until);
            insert.bind(7, a.published_at);
            insert.bind(8, now);
            insert.exec();
            insert.reset();
        }
    });
}

std::vector<SidebarAnnouncement> ClientStore::list_sidebar_announcements() const {
    const IsoTime now = iso_now();
    return read_transaction(
        db_path_, "list_sidebar_announcements", [&](StoreConnection& connection) {
            SQLite::Statement query = connection.prepare(
                "SELECT id, title, url, is_pinned, pin_order, active_until, published_at, "
                "synced_at "
                "FROM sidebar_announcements_cache ORDER BY is_pinned DESC, pin_order ASC, "
                "published_at DESC, id DESC");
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
            return announcements;
        });
}

void ClientStore::save_support_contact(const SupportContact& contact) const {
    const SupportContact normal = model::normalize_support_contact(contact);
    std::vector<std::pair<std::string, std::string>> values;
    for (const SupportKey& key : SUPPORT_KEYS) values.emplace_back(key.key, normal.*key.field);
    values.emplace_back("support_synced_at", core::now_iso());
    write_settings(db_path_, values);
}

SupportContact ClientStore::get_support_contact() const {
    std::vector<std::string> keys;
    for (const SupportKey& key : SUPPORT_KEYS) keys.emplace_back(key.key);
    const SettingValues stored = read_settings(db_path_, keys);
    SupportContact contact;
    for (const SupportKey& key : SUPPORT_KEYS) contact.*key.field = value_of(stored, key.key);
    return model::normalize_support_contact(contact);
}

}  // namespace kestrova::store
