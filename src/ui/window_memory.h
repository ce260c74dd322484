#pragma once

#include <string>
#include <vector>

class QAbstractScrollArea;
class QComboBox;
class QHeaderView;
class QWidget;

namespace kestrova::ui {

class SettingsAccess;

// Restores the window's geometry from "ui.window.{key}.geometry" (the default when the saved one
// is unusable; then centred on its owner), sets the minimum size, and from then on writes the
// geometry 600 ms after the last move or resize and at once when the window is hidden or closed.
// The settings must outlive the window.
void bind_window_geometry_persistence(QWidget* window, SettingsAccess& settings,
                                      const std::string& key, const std::string& default_geometry,
                                      int min_width, int min_height);

// The window's current geometry in the setting's text form.
std::string current_window_geometry(const QWidget* window);

// Places the window in the middle of its parent (or owner), else of its screen.
void center_window_on_parent(QWidget* window, const QWidget* parent = nullptr, int width = 0,
                             int height = 0);

// Restores the header's column widths from "ui.table.{key}.columns" (columns named by `columns`
// in section order) and writes them when a mouse button is released over the header and when the
// header is hidden (which a closing window does before destroying it).
void bind_table_column_width_persistence(QHeaderView* header, SettingsAccess& settings,
                                         const std::string& key, std::vector<std::string> columns);

// Opens the combobox's drop-down list (buyer-name suggestions); false when it could not.
bool post_combobox_dropdown(QComboBox* combobox);

// The vertical scrollbar only when part of the content is out of view; the horizontal one always.
void attach_table_scrollbars(QAbstractScrollArea* table);

}  // namespace kestrova::ui
