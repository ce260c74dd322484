#pragma once

#include <string_view>

#include "store/client_store.h"
#include "ui/logic/settings_access.h"

// The saved session belongs to the service it was made with. The configured service (the
// environment, the build) always wins: a session of another one is dropped at start-up.
namespace kestrova::ui {

// Whether the saved root names another service than the configured one (both normalised, so
// blanks, a trailing "/" and a legacy root do not count); an empty saved root names none.
bool names_other_service(std::string_view saved_base_url, std::string_view configured_base_url);

// When the saved session names another service: its device login is cleared, the tax-site
// addresses that service gave are forgotten and the saved root becomes the configured one, so
// the merchant logs in again there. The account name and a remembered password stay for the
// login page. Answers the session as it now stands.
store::SessionRecord session_for_configured_service(const store::ClientStore& store,
                                                    SettingsAccess& settings,
                                                    store::SessionRecord saved,
                                                    std::string_view configured_base_url);

}  // namespace kestrova::ui
