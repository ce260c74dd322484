#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/logic/settings_pages.h"

class QFormLayout;
class QHBoxLayout;
class QPushButton;
class QLabel;
class QLineEdit;
class QTreeView;
class QTreeWidget;
class QWidget;

namespace kestrova::ui {

class SettingsAccess;

inline constexpr int SETTINGS_TABLE_ROW_HEIGHT = 32;
// The space between the labelled frames of a page.
inline constexpr int SETTINGS_FRAME_SPACING = 14;

// A table of the settings section: the given headings and widths, centred cells, no stretching,
// 32-pixel rows, the vertical scrollbar only when needed, and column widths remembered under
// "ui.table.{key}.columns".
template <std::size_t N>
QTreeWidget* make_settings_table(QWidget* parent, const TableColumn (&columns)[N],
                                 SettingsAccess& settings, const std::string& key);
QTreeWidget* make_settings_table(QWidget* parent, const std::vector<TableColumn>& columns,
                                 SettingsAccess& settings, const std::string& key);

// The same look and behaviour for a table over a model of its own (the model set already, its
// columns those given).
void configure_table_view(QTreeView* table, const std::vector<TableColumn>& columns,
                          SettingsAccess& settings, const std::string& key);

// One row per record: its id and its cells in column order.
using TableRow = std::pair<std::string, std::vector<std::string>>;
// Replaces the table's rows; the row that had the focus keeps it when its id is still there.
void fill_settings_table(QTreeWidget* table, const std::vector<TableRow>& rows);
// The id of the focused row, empty without one.
std::string focused_row_id(const QTreeWidget* table);
// Makes the table exactly as high as its heading and this many rows.
void set_visible_table_rows(QTreeView* table, int rows);

// A "label: entry" row of a form, the entry `chars` characters wide; a required field's label
// carries a red "*".
QLineEdit* add_entry_row(QWidget* owner, QFormLayout* form, const char* name, const char* label,
                         int chars, bool masked = false, bool required = false);
// The label of a form row, with the red "*" of a required field.
QLabel* form_label(QWidget* owner, const char* label, bool required);
// Fixes a widget's width to about that many average characters of its font.
void set_width_in_chars(QWidget* widget, int chars);
// A button appended to a row of buttons.
QPushButton* add_row_button(QWidget* owner, QHBoxLayout* row, const char* name, const char* text);
// The entry's text (UTF-8), exactly as typed.
std::string entry_text(const QLineEdit* entry);

template <std::size_t N>
QTreeWidget* make_settings_table(QWidget* parent, const TableColumn (&columns)[N],
                                 SettingsAccess& settings, const std::string& key) {
    return make_settings_table(parent, std::vector<TableColumn>(columns, columns + N), settings,
                               key);
}

}  // namespace kestrova::ui
