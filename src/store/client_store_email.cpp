// E-mail configurations: one active configuration plus a profile per own provider, so switching to
// the official mailbox and back loses nothing. Passwords are stored encrypted and never uploaded.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include "core/clock.h"
#include "core/text.h"
#include "store/client_store.h"
#include "store/iso_time.h"
#include "store/settings_batch.h"

namespace kestrova::store {
namespace {

using model::CloudEmailConfig;
using model::EmailConfig;
using model::OFFICIAL_EMAIL_PROVIDER;

constexpr const char* ADDRESS = "email_address";
constexpr const char* PASSWORD = "email_password";
constexpr const char* SERVER = "email_smtp_server";
constexpr const char* PORT = "email_smtp_port";
constexpr const char* USE_SSL = "email_use_ssl";
constexpr const char* PROVIDER = "email_provider";
constexpr const char* SELF_PROVIDER = "email_self_provider";
constexpr const char* SYNC_STATUS = "email_sync_status";
constexpr const char* SYNC_ATTEMPTS = "email_sync_attempts";
constexpr const char* SYNC_NEXT_ATTEMPT = "email_sync_next_attempt_at";
constexpr const char* SYNC_LAST_ERROR = "email_sync_last_error";
constexpr const char* SYNCED_AT = "email_synced_at";

constexpr int MAX_RETRY_DELAY_SECONDS = 3600;
constexpr int FIRST_RETRY_DELAY_SECONDS = 60;

std::string profile_key(const std::string& provider, const char* field) {
    // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on the chained operator+.
    std::string key = "email_profile:";
    key.append(provider).append(":").append(field);
    return key;
}

// Every key the configuration operations read, for one provider.
std::vector<std::string> config_keys(const std::string& provider) {
    std::vector<std::string> keys = {PROVIDER, SELF_PROVIDER, ADDRESS, PASSWORD,
                                     SERVER,   PORT,          USE_SSL};
    for (const char* field : {ADDRESS, PASSWORD, SERVER, PORT, USE_SSL})
        keys.push_back(profile_key(provider, field));
    return keys;
}

constexpr std::array<const char*, 4> PROFILE_CONTENT_FIELDS = {ADDRESS, PASSWORD, SERVER, PORT};

bool has_profile(const SettingValues& values, const std::string& provider) {
    return std::any_of(
        PROFILE_CONTENT_FIELDS.begin(), PROFILE_CONTENT_FIELDS.end(),
        [&](const char* field) { return !value_of(values, profile_key(provider, field)).empty(); });
}

// The provider is the one of the single configuration that earlier releases kept in the active
// keys.
bool is_legacy_provider(const SettingValues& values, const std::string& provider) {
    return !provider.empty() && (provider == core::trim(value_of(values, PROVIDER)) ||
                                 provider == core::trim(value_of(values, SELF_PROVIDER)));
}

// The stored count of failed uploads; anything that is not a count is 0.
std::int64_t parse_attempts(const std::string& text) {
    const std::string trimmed = core::trim(text);
    std::int64_t attempts = 0;
    const auto [end, error] =
        std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), attempts);
    if (error != std::errc() || end != trimmed.data() + trimmed.size() || attempts < 0) return 0;
    // Room for the next failure.
    return std::min(attempts, std::numeric_limits<std::int64_t>::max() - 1);
}

// TLS from the start unless "0" was stored.
std::string ssl_or_default(std::string stored) {
    return stored.empty() ? std::string(1, '1') : stored;
}

EmailConfig official_config() { return EmailConfig{OFFICIAL_EMAIL_PROVIDER, "", "", "", "", "1"}; }

std::string provider_of(const CloudEmailConfig& config) { return core::trim(config.provider); }

}  // namespace

void ClientStore::save_email_config(const std::string& provider_text, const std::string& email,
                                    const std::string& password, const std::string& smtp_server,
                                    const std::string& smtp_port, bool use_ssl,
                                    bool mark_pending_sync) const {
    const std::string provider = core::trim(provider_text);
    const bool official = provider == OFFICIAL_EMAIL_PROVIDER;
    const SettingValues stored = read_settings(db_path_, config_keys(provider));
    std::vector<std::pair<std::string, std::string>> writes;
    const std::string ssl = use_ssl ? "1" : "0";

    if (official) {
        // Keep the single configuration of an earlier release as its provider's profile first.
        std::string legacy = core::trim(value_of(stored, PROVIDER));
        if (legacy == OFFICIAL_EMAIL_PROVIDER) legacy = core::trim(value_of(stored, SELF_PROVIDER));
        if (!legacy.empty() && legacy != OFFICIAL_EMAIL_PROVIDER) {
            const SettingValues legacy_values = read_settings(db_path_, config_keys(legacy));
            const bool active_empty =
                std::all_of(PROFILE_CONTENT_FIELDS.begin(), PROFILE_CONTENT_FIELDS.end(),
                            [&](const char* field) { return value_of(stored, field).empty(); });
            if (!has_profile(legacy_values, legacy) && !active_empty) {
                writes.emplace_back(SELF_PROVIDER, legacy);
                for (const char* field : PROFILE_CONTENT_FIELDS) {
                    writes.emplace_back(profile_key(legacy, field), value_of(stored, field));
                }
                const std::string legacy_ssl = value_of(stored, USE_SSL);
                writes.emplace_back(profile_key(legacy, USE_SSL),
                                    legacy_ssl.empty() ? "1" : legacy_ssl);
            }
        }
        writes.emplace_back(PROVIDER, provider);
        writes.emplace_back(USE_SSL, ssl);
        for (const char* field : PROFILE_CONTENT_FIELDS) writes.emplace_back(field, "");
    } else {
        std::string stored_password = value_of(stored, profile_key(provider, PASSWORD));
        if (stored_password.empty() && is_legacy_provider(stored, provider))
            stored_password = value_of(stored, PASSWORD);
        if (!password.empty()) stored_password = crypto_.encrypt(password);
        writes.emplace_back(PROVIDER, provider);
        writes.emplace_back(USE_SSL, ssl);
        const std::pair<const char*, const std::string*> fields[] = {{ADDRESS, &email},
                                                                     {PASSWORD, &stored_password},
                                                                     {SERVER, &smtp_server},
                                                                     {PORT, &smtp_port}};
        for (const auto& [field, value] : fields) writes.emplace_back(field, *value);
        writes.emplace_back(SELF_PROVIDER, provider);
        for (const auto& [field, value] : fields)
            writes.emplace_back(profile_key(provider, field), *value);
        writes.emplace_back(profile_key(provider, USE_SSL), ssl);
    }
    if (mark_pending_sync) {
        writes.emplace_back(SYNC_STATUS, "pending");
        writes.emplace_back(SYNC_ATTEMPTS, "0");
        writes.emplace_back(SYNC_NEXT_ATTEMPT, "");
        writes.emplace_back(SYNC_LAST_ERROR, "");
    }
    write_settings(db_path_, writes);
}

EmailConfig ClientStore::load_email_profile(const std::string& provider_text) const {
    const std::string provider = core::trim(provider_text);
    const SettingValues stored = read_settings(db_path_, config_keys(provider));
    EmailConfig config;
    config.email_provider = provider;
    const bool use_active = !has_profile(stored, provider) && is_legacy_provider(stored, provider);
    const auto field = [&](const char* name) {
        return use_active ? value_of(stored, name) : value_of(stored, profile_key(provider, name));
    };
    config.email_address = field(ADDRESS);
    config.email_password = crypto_.decrypt(field(PASSWORD));
    config.email_smtp_server = field(SERVER);
    config.email_smtp_port = field(PORT);
    config.email_use_ssl = ssl_or_default(field(USE_SSL));
    return config;
}

EmailConfig ClientStore::load_email_config() const {
    const SettingValues stored =
        read_settings(db_path_, {PROVIDER, ADDRESS, PASSWORD, SERVER, PORT, USE_SSL});
    const std::string provider = core::trim(value_of(stored, PROVIDER));
    if (provider == OFFICIAL_EMAIL_PROVIDER) return official_config();
    if (!provider.empty()) return load_email_profile(provider);
    EmailConfig config;
    config.email_provider = value_of(stored, PROVIDER);
    config.email_address = value_of(stored, ADDRESS);
    config.email_password = crypto_.decrypt(value_of(stored, PASSWORD));
    config.email_smtp_server = value_of(stored, SERVER);
    config.email_smtp_port = value_of(stored, PORT);
    config.email_use_ssl = ssl_or_default(value_of(stored, USE_SSL));
    return config;
}

CloudEmailConfig ClientStore::load_email_config_for_cloud() const {
    const EmailConfig config = load_email_config();
    if (config.is_official()) return CloudEmailConfig{.provider = OFFICIAL_EMAIL_PROVIDER};
    return CloudEmailConfig{.provider = config.email_provider,
                            .email_address = config.email_address,
                            .smtp_server = config.email_smtp_server,
                            .smtp_port = config.email_smtp_port,
                            .use_ssl = config.email_use_ssl != "0"};
}

bool ClientStore::import_email_config_from_cloud(const CloudEmailConfig& config) const {
    const std::string provider = provider_of(config);
    if (provider.empty()) return false;
    if (provider == OFFICIAL_EMAIL_PROVIDER) {
        save_email_config(provider, "", "", "", "", config.use_ssl, false);
    } else {
        // The authorisation code never comes from the service: the local one is kept.
        const EmailConfig local = load_email_profile(provider);
        save_email_config(provider, core::trim(config.email_address), local.email_password,
                          core::trim(config.smtp_server), core::trim(config.smtp_port),
                          config.use_ssl, false);
    }
    mark_email_config_synced();
    return true;
}

int ClientStore::import_email_configs_from_cloud(const std::vector<CloudEmailConfig>& configs,
                                                 const CloudEmailConfig& active_config) const {
    std::string active = provider_of(active_config);
    int imported = 0;
    for (const CloudEmailConfig& config : configs) {
        const std::string provider = provider_of(config);
        if (provider.empty()) continue;
        if (active.empty() && config.is_active) active = provider;
        if (import_email_config_from_cloud(config)) ++imported;
    }
    if (imported > 0 && !active.empty()) {
        // Saving "official" ignores the fields, so its TLS choice is all that the profile adds.
        const EmailConfig profile = load_email_profile(active);
        save_email_config(active, profile.email_address, profile.email_password,
                          profile.email_smtp_server, profile.email_smtp_port,
                          profile.email_use_ssl != "0", false);
        mark_email_config_synced();
    }
    return imported;
}

std::optional<CloudEmailConfig> ClientStore::get_pending_email_config_sync() const {
    const SettingValues stored = read_settings(db_path_, {SYNC_STATUS, SYNC_NEXT_ATTEMPT});
    const std::string status = value_of(stored, SYNC_STATUS);
    if (status != "pending" && status != "sync_failed") return std::nullopt;
    // An unreadable next-attempt time never blocks the upload.
    const std::optional<IsoTime> next_attempt = parse_iso_time(value_of(stored, SYNC_NEXT_ATTEMPT));
    if (next_attempt && *next_attempt > iso_now()) return std::nullopt;
    return load_email_config_for_cloud();
}

void ClientStore::mark_email_config_synced() const {
    write_settings(db_path_, {{SYNC_STATUS, "synced"},
                              {SYNC_ATTEMPTS, "0"},
                              {SYNC_LAST_ERROR, ""},
                              {SYNC_NEXT_ATTEMPT, ""},
                              {SYNCED_AT, core::now_iso()}});
}

void ClientStore::mark_email_config_sync_failed(const std::string& error) const {
    const std::int64_t attempts = parse_attempts(get_setting(SYNC_ATTEMPTS)) + 1;
    // 60, 120, 240, ... seconds, at most an hour.
    int delay = MAX_RETRY_DELAY_SECONDS;
    if (attempts < 7)
        delay = std::min(MAX_RETRY_DELAY_SECONDS, FIRST_RETRY_DELAY_SECONDS << (attempts - 1));
    const std::string next_attempt =
        core::format_iso_utc(std::chrono::system_clock::now() + std::chrono::seconds(delay));
    write_settings(db_path_, {{SYNC_ATTEMPTS, std::to_string(attempts)},
                              {SYNC_NEXT_ATTEMPT, next_attempt},
                              {SYNC_STATUS, "sync_failed"},
                              {SYNC_LAST_ERROR, cut_error_text(error)}});
}

}  // namespace kestrova::store
