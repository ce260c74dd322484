#include "ui/settings_widgets.h"

#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "ui/client_style.h"
#include "ui/logic/palette.h"
#include "ui/window_memory.h"

namespace kestrova::ui {

namespace {

constexpr int ROW_ID_ROLE = Qt::UserRole;

class FixedRowHeightDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(SETTINGS_TABLE_ROW_HEIGHT);
        return size;
    }
};

}  // namespace

void configure_table_view(QTreeView* table, const std::vector<TableColumn>& columns,
                          SettingsAccess& settings, const std::string& key) {
    table->setRootIsDecorated(false);
    table->setUniformRowHeights(true);
    table->setItemDelegate(new FixedRowHeightDelegate(table));
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    std::vector<std::string> ids;
    for (const TableColumn& column : columns) ids.emplace_back(column.id);
    QHeaderView* header = table->header();
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    for (std::size_t index = 0; index < columns.size(); ++index) {
        table->setColumnWidth(static_cast<int>(index), columns[index].width);
    }
    attach_table_scrollbars(table);
    bind_table_column_width_persistence(header, settings, key, std::move(ids));
}

QTreeWidget* make_settings_table(QWidget* parent, const std::vector<TableColumn>& columns,
                                 SettingsAccess& settings, const std::string& key) {
    auto* table = new QTreeWidget(parent);
    table->setColumnCount(static_cast<int>(columns.size()));
    QStringList headings;
    for (const TableColumn& column : columns) headings << QString::fromUtf8(column.heading);
    table->setHeaderLabels(headings);
    configure_table_view(table, columns, settings, key);
    return table;
}

void fill_settings_table(QTreeWidget* table, const std::vector<TableRow>& rows) {
    const std::string focused = focused_row_id(table);
    table->clear();
    for (const auto& [id, cells] : rows) {
        auto* item = new QTreeWidgetItem(table);
        item->setData(0, ROW_ID_ROLE, to_qstring(id));
        for (std::size_t column = 0; column < cells.size(); ++column) {
            const int index = static_cast<int>(column);
            item->setText(index, to_qstring(cells[column]));
            // A cell too narrow for its text is elided; the tip shows it whole.
            item->setToolTip(index, to_qstring(cells[column]));
            item->setTextAlignment(index, Qt::AlignCenter);
        }
        if (!focused.empty() && id == focused) table->setCurrentItem(item);
    }
}

std::string focused_row_id(const QTreeWidget* table) {
    const QTreeWidgetItem* item = table->currentItem();
    return item == nullptr ? std::string() : to_utf8(item->data(0, ROW_ID_ROLE).toString());
}

void set_visible_table_rows(QTreeView* table, int rows) {
    const int header = table->header()->sizeHint().height();
    const int scrollbar = table->horizontalScrollBar()->sizeHint().height();
    table->setFixedHeight(header + rows * SETTINGS_TABLE_ROW_HEIGHT + scrollbar +
                          2 * table->frameWidth());
}

QLabel* form_label(QWidget* owner, const char* label, bool required) {
    auto* text = new QLabel(owner);
    if (required) {
        text->setTextFormat(Qt::RichText);
        text->setText(
            QStringLiteral("%1<span style=\"color: %2;\">*</span>")
                .arg(QString::fromUtf8(label).toHtmlEscaped(), QString::fromUtf8(UI_DANGER)));
    } else {
        text->setText(QString::fromUtf8(label));
    }
    return text;
}

QLineEdit* add_entry_row(QWidget* owner, QFormLayout* form, const char* name, const char* label,
                         int chars, bool masked, bool required) {
    auto* entry = new QLineEdit(owner);
    entry->setObjectName(QString::fromUtf8(name));
    if (masked) entry->setEchoMode(QLineEdit::Password);
    set_width_in_chars(entry, chars);
    form->addRow(form_label(owner, label, required), entry);
    return entry;
}

void set_width_in_chars(QWidget* widget, int chars) {
    widget->setFixedWidth(QFontMetrics(widget->font()).horizontalAdvance(QLatin1Char('0')) * chars +
                          12);
}

QPushButton* add_row_button(QWidget* owner, QHBoxLayout* row, const char* name, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text), owner);
    button->setObjectName(QString::fromUtf8(name));
    row->addWidget(button);
    return button;
}

std::string entry_text(const QLineEdit* entry) { return to_utf8(entry->text()); }

}  // namespace kestrova::ui
