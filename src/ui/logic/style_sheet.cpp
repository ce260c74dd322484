#include "ui/logic/style_sheet.h"

#include <string_view>

#include <fmt/format.h>

#include "ui/logic/palette.h"

namespace kestrova::ui {

namespace {

std::string font_list() {
    std::string families = fmt::format("\"{}\"", UI_FONT_FAMILY);
    for (const char* fallback : UI_FONT_FALLBACKS) {
        families += fmt::format(", \"{}\"", fallback);
    }
    return families;
}

// One named button look: colours at rest, under the mouse, pressed and disabled.
struct ButtonLook {
    std::string_view name;
    std::string_view text;
    std::string_view background;
    std::string_view border;
    int pad_x;
    int pad_y;
    std::string_view hover_background;
    std::string_view hover_text;
    std::string_view pressed_background;
    std::string_view pressed_text;
    std::string_view disabled_background;
    int font_size;
    bool left_aligned;
};

std::string button_rule(const ButtonLook& look, const std::string& fonts) {
    const std::string selector = fmt::format("QPushButton[{}=\"{}\"]", STYLE_PROPERTY, look.name);
    std::string rule = fmt::format(
        "{0} {{ color: {1}; background: {2}; border: 1px solid {3}; border-radius: 4px; "
        "padding: {4}px {5}px; font-family: {6}; font-size: {7}pt;{8} }}\n"
        "{0}:hover {{ background: {9}; color: {10}; }}\n"
        "{0}:pressed {{ background: {11}; color: {12}; }}\n"
        "{0}:disabled {{ background: {13}; color: {14}; }}\n",
        selector, look.text, look.background, look.border, look.pad_y, look.pad_x, fonts,
        look.font_size, look.left_aligned ? " text-align: left;" : "", look.hover_background,
        look.hover_text, look.pressed_background, look.pressed_text, look.disabled_background,
        look.name == styles::PRIMARY_BUTTON ? std::string_view(UI_ON_PRIMARY)
                                            : std::string_view(UI_MUTED));
    return rule;
}

}  // namespace

std::string build_client_style_sheet() {
    const std::string fonts = font_list();
    std::string sheet = fmt::format(
        // The default font is the application's (set beside this sheet), so that a widget's own
        // font (headings) is not overridden here.
        "QWidget {{ color: {text}; }}\n"
        "QWidget#{root}, QMainWindow, QDialog, QFrame, QLabel, QCheckBox, QRadioButton "
        "{{ background: {bg}; }}\n"
        "QFrame[{p}=\"{surface_name}\"] {{ background: {surface}; }}\n"
        "QFrame[{p}=\"{sidebar_name}\"] {{ background: {sidebar}; border-right: 1px solid "
        "{border}; }}\n"
        "QLabel[{p}=\"{muted_name}\"] {{ color: {muted}; background: transparent; font-size: "
        "{small}pt; }}\n"
        "QLabel[{p}=\"{login_support_name}\"] {{ color: {text}; font-size: {login_support}pt; }}\n"
        "QLabel[{p}=\"{status_name}\"] {{ color: {text}; background: {surface}; }}\n"
        "QLabel[{p}=\"{title_name}\"] {{ color: {text}; font-size: {title}pt; font-weight: bold; "
        "}}\n"
        "QLabel[{p}=\"{card_title_name}\"] {{ color: {text}; background: {surface}; "
        "font-size: {card}pt; font-weight: bold; }}\n"
        // The indicators themselves are painted by the widget style (ui/indicator_style.h): a
        // rule here would replace the tick with a plain filled square.
        "QCheckBox:disabled, QRadioButton:disabled {{ color: {muted}; }}\n"
        "QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox {{ background: {surface}; color: {text}; "
        "border: 1px solid {border}; border-radius: 3px; padding: 4px; }}\n"
        // Masked entries show "*" for every character.
        "QLineEdit {{ lineedit-password-character: 42; }}\n"
        "QComboBox {{ background: {surface}; color: {text}; border: 1px solid {border}; "
        "border-radius: 3px; padding: 4px; selection-background-color: {surface}; "
        "selection-color: {text}; }}\n"
        "QComboBox:focus {{ border-color: {focus}; }}\n"
        "QComboBox:hover, QComboBox:on {{ background: {soft}; }}\n"
        "QComboBox:disabled {{ color: {muted}; }}\n"
        "QComboBox QAbstractItemView {{ background: {surface}; color: {text}; "
        "selection-background-color: {selected}; selection-color: {text}; }}\n"
        "QPushButton {{ color: {text}; background: {surface}; border: 1px solid {border}; "
        "border-radius: 4px; padding: 6px 12px; }}\n"
        "QPushButton:hover {{ background: {soft}; }}\n"
        "QPushButton:pressed {{ background: {pressed}; }}\n"
        "QPushButton:disabled {{ background: {row_alt}; color: {muted}; }}\n"
        "QTableView, QTreeView, QTableWidget, QTreeWidget {{ background: {surface}; color: {text}; "
        "border: 1px solid {border}; selection-background-color: {selected}; "
        "selection-color: {text}; }}\n"
        "QHeaderView::section {{ background: {row_alt}; color: {text}; font-weight: bold; "
        "border: none; border-right: 1px solid {border}; border-bottom: 1px solid {border}; "
        "padding: 4px; }}\n"
        "QGroupBox {{ background: {bg}; border: 1px solid {border}; margin-top: 14px; "
        "font-size: {card}pt; font-weight: bold; }}\n"
        "QGroupBox::title {{ subcontrol-origin: margin; left: 8px; color: {text}; }}\n"
        "QStatusBar, QFrame#status_bar {{ background: {surface}; }}\n",
        fmt::arg("root", ROOT_WINDOW_NAME), fmt::arg("text", UI_TEXT), fmt::arg("bg", UI_BG),
        fmt::arg("p", STYLE_PROPERTY), fmt::arg("surface", UI_SURFACE),
        fmt::arg("surface_name", styles::SURFACE_FRAME), fmt::arg("sidebar", UI_SIDEBAR),
        fmt::arg("sidebar_name", styles::SIDEBAR_FRAME), fmt::arg("border", UI_BORDER),
        fmt::arg("muted_name", styles::MUTED_LABEL), fmt::arg("muted", UI_MUTED),
        fmt::arg("small", UI_SMALL_FONT_SIZE),
        fmt::arg("login_support_name", styles::LOGIN_SUPPORT_LABEL),
        fmt::arg("login_support", LOGIN_SUPPORT_CONTACT_FONT_SIZE),
        fmt::arg("status_name", styles::STATUS_LABEL), fmt::arg("title_name", styles::TITLE_LABEL),
        fmt::arg("title", UI_TITLE_FONT_SIZE),
        fmt::arg("card_title_name", styles::CARD_TITLE_LABEL),
        fmt::arg("card", UI_CARD_TITLE_FONT_SIZE), fmt::arg("soft", UI_PRIMARY_SOFT),
        fmt::arg("row_alt", UI_ROW_ALT), fmt::arg("focus", UI_FOCUS_BORDER),
        fmt::arg("selected", UI_SELECTED), fmt::arg("pressed", UI_PRESSED));

    const ButtonLook looks[] = {
        {styles::PRIMARY_BUTTON, UI_ON_PRIMARY, UI_PRIMARY, UI_PRIMARY, 16, 8, UI_PRIMARY_DARK,
         UI_ON_PRIMARY, UI_PRIMARY_DARK, UI_ON_PRIMARY, UI_PRIMARY_DISABLED, UI_FONT_SIZE, false},
        {styles::SECONDARY_BUTTON, UI_TEXT, UI_SURFACE, UI_BORDER, 14, 8, UI_PRIMARY_SOFT, UI_TEXT,
         UI_PRESSED, UI_TEXT, UI_ROW_ALT, UI_FONT_SIZE, false},
        {styles::DANGER_BUTTON, UI_DANGER, UI_SURFACE, UI_DANGER, 14, 8, UI_DANGER_HOVER, UI_DANGER,
         UI_DANGER_HOVER, UI_DANGER, UI_ROW_ALT, UI_FONT_SIZE, false},
        {styles::SMALL_BUTTON, UI_TEXT, UI_SURFACE, UI_BORDER, 10, 5, UI_PRIMARY_SOFT, UI_TEXT,
         UI_PRESSED, UI_TEXT, UI_ROW_ALT, UI_SMALL_FONT_SIZE, false},
        {styles::SUPPORT_BUTTON, UI_PRIMARY, UI_PRIMARY_SOFT, UI_FOCUS_BORDER, 10, 5, UI_PRESSED,
         UI_PRIMARY_DARK, UI_PRESSED, UI_PRIMARY_DARK, UI_ROW_ALT, UI_SMALL_FONT_SIZE, false},
        {styles::SETTINGS_NAV_BUTTON, UI_TEXT, UI_SURFACE, UI_BORDER, 14, 9, UI_PRIMARY_SOFT,
         UI_PRIMARY, UI_PRIMARY_SOFT, UI_PRIMARY, UI_ROW_ALT, UI_FONT_SIZE, true},
        {styles::SETTINGS_NAV_SELECTED_BUTTON, UI_PRIMARY, UI_PRIMARY_SOFT, UI_FOCUS_BORDER, 14, 9,
         UI_PRESSED, UI_PRIMARY, UI_PRESSED, UI_PRIMARY, UI_ROW_ALT, UI_FONT_SIZE, true},
        // The main window's navigation: flat, full width, 18 x 12 inner spacing.
        {styles::NAV_BUTTON, UI_TEXT, UI_SIDEBAR, UI_SIDEBAR, 18, 12, UI_PRIMARY_SOFT, UI_PRIMARY,
         UI_PRIMARY_SOFT, UI_PRIMARY, UI_SIDEBAR, NAV_FONT_SIZE, true},
        {styles::NAV_SELECTED_BUTTON, UI_ON_PRIMARY, UI_PRIMARY, UI_PRIMARY, 18, 12, UI_PRIMARY,
         UI_ON_PRIMARY, UI_PRIMARY_DARK, UI_ON_PRIMARY, UI_PRIMARY, NAV_FONT_SIZE, true},
    };
    for (const auto& look : looks) {
        sheet += button_rule(look, fonts);
    }
    return sheet;
}

}  // namespace kestrova::ui
