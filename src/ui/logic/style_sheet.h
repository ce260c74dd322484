#pragma once

#include <string>

// The named looks of the client as one style sheet. A widget takes a look by its "kstyle"
// property (QLabel[kstyle="Muted"]); widgets without one get the default look of their kind.
namespace kestrova::ui {

inline constexpr const char* STYLE_PROPERTY = "kstyle";
// The object name of top-level windows that take the window background.
inline constexpr const char* ROOT_WINDOW_NAME = "kestrova_root";

namespace styles {
inline constexpr const char* SURFACE_FRAME = "Surface";
inline constexpr const char* SIDEBAR_FRAME = "Sidebar";
inline constexpr const char* MUTED_LABEL = "Muted";
inline constexpr const char* LOGIN_SUPPORT_LABEL = "LoginSupport";
inline constexpr const char* STATUS_LABEL = "Status";
inline constexpr const char* TITLE_LABEL = "Title";
inline constexpr const char* CARD_TITLE_LABEL = "CardTitle";
inline constexpr const char* PRIMARY_BUTTON = "Primary";
inline constexpr const char* SECONDARY_BUTTON = "Secondary";
inline constexpr const char* DANGER_BUTTON = "Danger";
inline constexpr const char* SMALL_BUTTON = "Small";
inline constexpr const char* SUPPORT_BUTTON = "Support";
inline constexpr const char* SETTINGS_NAV_BUTTON = "SettingsNav";
inline constexpr const char* SETTINGS_NAV_SELECTED_BUTTON = "SettingsNavSelected";
inline constexpr const char* NAV_BUTTON = "Nav";
inline constexpr const char* NAV_SELECTED_BUTTON = "NavSelected";
}  // namespace styles

// The whole sheet, built from the palette constants.
std::string build_client_style_sheet();

}  // namespace kestrova::ui
