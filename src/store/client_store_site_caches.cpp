// The tax region and sidebar announcement caches and the support contact. Both caches are
// created at every open, so their readers need no schema step.
#include <array>

#include <spdlog/spdlog.h>

#include "core/clock.h"
#include "core/text.h"
#include "core/web_address.h"
#include "store/client_store.h"
#include "store/column_list.h"
#include "store/iso_time.h"
#include "store/record_columns.h"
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
            insert_statement("tax_region_cache", column_names<TaxRegion>(tax_region_columns())) +
            " ON CONFLICT(province) DO UPDATE SET tax_url = excluded.tax_url, synced_at = "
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
            bind_columns<TaxRegion>(upsert, TaxRegion{province, tax_url, now}, tax_region_columns(),
                                    1);
            upsert.exec();
            upsert.reset();
        }
    });
}

std::vector<TaxRegion> ClientStore::list_cached_tax_regions() const {
    return read_transaction(db_path_, "list_cached_tax_regions", [](StoreConnection& connection) {
        SQLite::Statement query = connection.prepare(
            select_statement(tax_region_columns(), "tax_region_cache", " ORDER BY province ASC"));
        const RecordReader<TaxRegion> reader(query, tax_region_columns());
        std::vector<TaxRegion> regions;
        while (query.executeStep()) regions.push_back(reader.read(query));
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
            replace_statement(announcement_columns(), "sidebar_announcements_cache"));
        const std::string now = core::now_iso();
        for (const SidebarAnnouncement& a : announcements) {
            const std::string id = core::trim(a.id);
            const std::string title = core::trim(a.title);
            const std::string url = core::trim(a.url);
            if (id.empty() || title.empty() || url.empty()) continue;
            SidebarAnnouncement stored = with_synced_at(a, now);
            stored.id = id;
            stored.title = title;
            stored.url = url;
            bind_columns<SidebarAnnouncement>(insert, stored, announcement_columns(), 1);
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
                select_statement(announcement_columns(), "sidebar_announcements_cache",
                                 " ORDER BY is_pinned DESC, pin_order ASC, published_at DESC, "
                                 "id DESC"));
            const RecordReader<SidebarAnnouncement> reader(query, announcement_columns());
            std::vector<SidebarAnnouncement> announcements;
            while (query.executeStep()) {
                SidebarAnnouncement a = reader.read(query);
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
