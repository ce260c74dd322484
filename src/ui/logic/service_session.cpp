#include "ui/logic/service_session.h"

#include <string>

#include <spdlog/spdlog.h>

#include "core/text.h"
#include "ui/logic/client_session.h"

namespace kestrova::ui {

bool names_other_service(std::string_view saved_base_url, std::string_view configured_base_url) {
    if (core::trim(saved_base_url).empty()) return false;
    return normalize_client_base_url(saved_base_url, configured_base_url) !=
           normalize_client_base_url(configured_base_url, configured_base_url);
}

store::SessionRecord session_for_configured_service(const store::ClientStore& store,
                                                    SettingsAccess& settings,
                                                    store::SessionRecord saved,
                                                    std::string_view configured_base_url) {
    if (!names_other_service(saved.base_url, configured_base_url)) return saved;
    spdlog::warn("saved session of {} dropped: the client is configured for {}", saved.base_url,
                 configured_base_url);
    store.clear_session(false);
    store.forget_tax_site_addresses();
    const std::string configured =
        normalize_client_base_url(configured_base_url, configured_base_url);
    settings.set_setting("base_url", configured);
    saved.base_url = configured;
    saved.device_id.clear();
    saved.device_token.clear();
    saved.account_name.clear();
    return saved;
}

}  // namespace kestrova::ui
