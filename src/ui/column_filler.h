#pragma once

#include <vector>

class QHeaderView;

namespace kestrova::ui {

// Keeps a table's name columns wide enough to fill its width (extra_column_widths). The base
// widths are those the header has when it is installed (the remembered ones); a column the
// merchant drags keeps the new width as its base. Before the table hides, the columns go back to
// their base widths, so that the widths remembered then are the merchant's, not the window's.
// Install it after the width memory of the table.
void fill_table_width(QHeaderView* header, std::vector<int> grow_columns);

}  // namespace kestrova::ui
