#pragma once

// The client's one palette and font family; every colour of the style sheet comes from here.
namespace kestrova::ui {

inline constexpr const char* UI_BG = "#F5F7FA";
inline constexpr const char* UI_SURFACE = "#FBFCFE";
inline constexpr const char* UI_SIDEBAR = "#F8FAFC";
inline constexpr const char* UI_BORDER = "#E5E7EB";
inline constexpr const char* UI_PRIMARY = "#2563EB";
inline constexpr const char* UI_PRIMARY_DARK = "#1D4ED8";
inline constexpr const char* UI_PRIMARY_SOFT = "#EAF2FF";
inline constexpr const char* UI_SUCCESS = "#16A34A";
inline constexpr const char* UI_DANGER = "#DC2626";
inline constexpr const char* UI_TEXT = "#111827";
inline constexpr const char* UI_MUTED = "#6B7280";
inline constexpr const char* UI_ROW_ALT = "#F8FAFC";
inline constexpr const char* UI_SELECTED = "#DBEAFE";

inline constexpr const char* UI_FOCUS_BORDER = "#BFDBFE";
inline constexpr const char* UI_PRESSED = "#DDEBFF";
inline constexpr const char* UI_PRIMARY_DISABLED = "#93C5FD";
inline constexpr const char* UI_DANGER_HOVER = "#FEF2F2";
inline constexpr const char* UI_ON_PRIMARY = "#FFFFFF";

// The family every widget asks for first; the others cover machines without it (Linux).
inline constexpr const char* UI_FONT_FAMILY = "Microsoft YaHei UI";
inline constexpr const char* UI_FONT_FALLBACKS[] = {"Microsoft YaHei", "WenQuanYi Micro Hei",
                                                    "Noto Sans CJK SC", "Source Han Sans SC"};

inline constexpr int UI_FONT_SIZE = 10;
inline constexpr int UI_SMALL_FONT_SIZE = 9;
inline constexpr int UI_TITLE_FONT_SIZE = 16;
inline constexpr int UI_CARD_TITLE_FONT_SIZE = 11;
inline constexpr int LOGIN_SUPPORT_CONTACT_FONT_SIZE = 2 * UI_SMALL_FONT_SIZE;
inline constexpr int LOGIN_HEADING_FONT_SIZE = 18;
inline constexpr int NAV_FONT_SIZE = 11;
inline constexpr int BRAND_TEXT_FONT_SIZE = 16;

}  // namespace kestrova::ui
