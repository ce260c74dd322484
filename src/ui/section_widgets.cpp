#include "ui/section_widgets.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/client_style.h"
#include "ui/logic/style_sheet.h"
#include "ui/owned_settings.h"
#include "ui/window_memory.h"

namespace kestrova::ui {
namespace {

// The row height of the client's tables.
constexpr int ROW_HEIGHT = 32;
// A table never shrinks below this many rows, whatever the window's height.
constexpr int MIN_VISIBLE_ROWS = 4;

// Asks for the height of its visible rows and gives way to a smaller window down to
// MIN_VISIBLE_ROWS.
class SectionTable final : public QTableWidget {
  public:
    SectionTable(int columns, QWidget* parent) : QTableWidget(0, columns, parent) {}
    void set_height_for_rows(int rows) {
        const int fixed_part = horizontalHeader()->sizeHint().height() + 2 * frameWidth() +
                               horizontalScrollBar()->sizeHint().height();
        wanted_height_ = fixed_part + rows * ROW_HEIGHT;
        setMinimumHeight(fixed_part + std::min(rows, MIN_VISIBLE_ROWS) * ROW_HEIGHT);
        updateGeometry();
    }
    QSize sizeHint() const override { return {QTableWidget::sizeHint().width(), wanted_height_}; }

  private:
    int wanted_height_ = 0;
};

}  // namespace

SectionPage make_section_page(QWidget* parent, const char* object_name, const char* title) {
    auto* root = new QWidget(parent);
    root->setObjectName(QString::fromUtf8(object_name));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title_row = new QHBoxLayout();
    auto* heading = new QLabel(QString::fromUtf8(title), root);
    set_widget_style(heading, styles::TITLE_LABEL);
    title_row->addWidget(heading);
    layout->addLayout(title_row);
    return {root, layout, title_row};
}

QPushButton* styled_button(const char* text, const char* style, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    if (style != nullptr) set_widget_style(button, style);
    return button;
}

QTableWidget* make_section_table(QWidget* parent, std::span<const TableColumn> columns,
                                 int visible_rows, store::ClientStore& store,
                                 const std::string& memory_key, int stretch_column) {
    auto* table = new SectionTable(static_cast<int>(columns.size()), parent);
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
    table->set_height_for_rows(visible_rows);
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
            const QString text = to_qstring(values[static_cast<std::size_t>(column)]);
            auto* item = new QTableWidgetItem(text);
            item->setTextAlignment(Qt::AlignCenter);
            // A cell too narrow for its text is elided; the tip shows it whole.
            item->setToolTip(text);
            table->setItem(row, column, item);
        }
    }
}

int selected_table_row(const QTableWidget* table) {
    const QList<QTableWidgetItem*> selected = table->selectedItems();
    return selected.isEmpty() ? -1 : selected.front()->row();
}

}  // namespace kestrova::ui
