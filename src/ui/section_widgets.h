#pragma once

#include <span>
#include <string>
#include <vector>

#include "ui/logic/table_column.h"

class QHBoxLayout;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class QWidget;

namespace kestrova::store {
class ClientStore;
}

// The pieces the sections' pages are built of.
namespace kestrova::ui {

// A section's page: its root widget (named for tests) with a vertical layout, and a title row
// holding the page title, for the section to add to.
struct SectionPage {
    QWidget* root;
    QVBoxLayout* layout;
    QHBoxLayout* title_row;
};

SectionPage make_section_page(QWidget* parent, const char* object_name, const char* title);

// A button with one of the named looks (none for the default look).
QPushButton* styled_button(const char* text, const char* style, QWidget* parent);

// A read-only table of the sections: the columns' headings and widths, centred cells, whole rows
// selected one at a time, asking for the height of visible_rows rows (a smaller window gets a
// shorter table), the vertical scrollbar only when needed. Its widths are remembered under
// "ui.table.{memory_key}.columns". Only the column stretch_column (when given) grows with the
// table.
QTableWidget* make_section_table(QWidget* parent, std::span<const TableColumn> columns,
                                 int visible_rows, store::ClientStore& store,
                                 const std::string& memory_key, int stretch_column = -1);

// Replaces the table's rows with these texts, row by row.
void fill_section_table(QTableWidget* table, const std::vector<std::vector<std::string>>& rows);

// The selected row, or -1.
int selected_table_row(const QTableWidget* table);

}  // namespace kestrova::ui
