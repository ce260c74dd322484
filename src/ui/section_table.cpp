#include "ui/section_table.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include "ui/client_style.h"
#include "ui/owned_settings.h"
#include "ui/window_memory.h"

namespace kestrova::ui {
namespace {

// The row height of the client's tables.
constexpr int ROW_HEIGHT = 32;

}  // namespace

QTableWidget* make_section_table(QWidget* parent, std::span<const TableColumn> columns,
                                 int visible_rows, store::ClientStore& store,
                                 const std::string& memory_key, int stretch_column) {
    auto* table = new QTableWidget(0, static_cast<int>(columns.size()), parent);
    QStringList headings;
    std::vector<std::string> ids;
    for (const TableColumn& column : columns) {
        headings << QString::fromUtf8(column.heading);
        ids.emplace_back(column.id);
    }
    table->setHorizontalHeaderLabels(headings);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setWordWrap(false);
    QHeaderView* header = table->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    for (int index = 0; index < static_cast<int>(columns.size()); ++index) {
        table->setColumnWidth(index, columns[static_cast<std::size_t>(index)].width);
    }
    if (stretch_column >= 0) header->setSectionResizeMode(stretch_column, QHeaderView::Stretch);
    attach_table_scrollbars(table);
    const int frame = 2 * table->frameWidth();
    table->setMinimumHeight(header->sizeHint().height() + visible_rows * ROW_HEIGHT + frame +
                            table->horizontalScrollBar()->sizeHint().height());
    bind_table_column_width_persistence(header, owned_settings(table, store), memory_key,
                                        std::move(ids));
    return table;
}

void fill_section_table(QTableWidget* table, const std::vector<std::vector<std::string>>& rows) {
    table->clearContents();
    table->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const auto& values = rows[static_cast<std::size_t>(row)];
        for (int column = 0; column < static_cast<int>(values.size()); ++column) {
            auto* item = new QTableWidgetItem(to_qstring(values[static_cast<std::size_t>(column)]));
            item->setTextAlignment(Qt::AlignCenter);
            table->setItem(row, column, item);
        }
    }
}

int selected_table_row(const QTableWidget* table) {
    const QList<QTableWidgetItem*> selected = table->selectedItems();
    return selected.isEmpty() ? -1 : selected.front()->row();
}

}  // namespace kestrova::ui
