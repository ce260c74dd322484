#include "ui/review_table.h"

#include <algorithm>

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include "ui/client_style.h"
#include "ui/logic/palette.h"

namespace kestrova::ui {

namespace {

// What a tick changes: the mark and the row's background.
const QList<int> TICK_ROLES = {Qt::DisplayRole, Qt::BackgroundRole};

}  // namespace

ReviewTableModel::ReviewTableModel(const ReviewTicks& ticks, QObject* parent)
    : QAbstractTableModel(parent), ticks_(ticks) {}

void ReviewTableModel::set_rows(std::vector<ReviewListRow> rows, std::vector<std::size_t> shown) {
    beginResetModel();
    all_ = std::move(rows);
    position_by_id_.clear();
    position_by_id_.reserve(all_.size());
    for (std::size_t position = 0; position < all_.size(); ++position) {
        position_by_id_.emplace(all_[position].values.id, position);
    }
    shown_ = std::move(shown);
    index_shown();
    endResetModel();
}

void ReviewTableModel::show(std::vector<std::size_t> shown) {
    beginResetModel();
    shown_ = std::move(shown);
    index_shown();
    endResetModel();
}

void ReviewTableModel::index_shown() {
    table_row_.assign(all_.size(), -1);
    queued_approvals_ = false;
    for (std::size_t row = 0; row < shown_.size(); ++row) {
        table_row_[shown_[row]] = static_cast<int>(row);
        queued_approvals_ |= all_[shown_[row]].local_status == model::REQUEST_APPROVED_LOCAL;
    }
}

int ReviewTableModel::row_of(const std::string& id) const {
    const auto found = position_by_id_.find(id);
    return found == position_by_id_.end() ? -1 : table_row_[found->second];
}

void ReviewTableModel::tick_changed(int row) {
    emit dataChanged(index(row, 0), index(row, REVIEW_COLUMN_COUNT - 1), TICK_ROLES);
    heading_changed();
}

void ReviewTableModel::ticks_changed() {
    if (!shown_.empty()) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, REVIEW_COLUMN_COUNT - 1), TICK_ROLES);
    }
    heading_changed();
}

void ReviewTableModel::heading_changed() {
    // The header lays itself out again on every change: only when its mark is another one.
    const char* heading = ticks_.heading();
    if (heading == shown_heading_) return;
    shown_heading_ = heading;
    emit headerDataChanged(Qt::Horizontal, REVIEW_TICK_COLUMN, REVIEW_TICK_COLUMN);
}

int ReviewTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int ReviewTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : REVIEW_COLUMN_COUNT;
}

QVariant ReviewTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ReviewListRow& row = this->row(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return to_qstring(
                review_cell_text(row, index.column(), ticks_.is_ticked(row.values.id)));
        case Qt::TextAlignmentRole:
            if (index.column() == REVIEW_AMOUNT_COLUMN)
                return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        case Qt::BackgroundRole:
            if (ticks_.is_ticked(row.values.id))
                return QBrush(QColor(QString::fromUtf8(UI_SELECTED)));
            return {};
        case Qt::ForegroundRole:
            if (row.local_status == model::REQUEST_SYNC_FAILED)
                return QBrush(QColor(QString::fromUtf8(UI_DANGER)));
            if (row.local_status == model::REQUEST_APPROVED_LOCAL)
                return QBrush(QColor(QString::fromUtf8(UI_MUTED)));
            return {};
        case Qt::ToolTipRole: {
            const std::string note = review_row_note(row);
            return note.empty() ? QVariant() : QVariant(to_qstring(note));
        }
        default:
            return {};
    }
}

QVariant ReviewTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= REVIEW_COLUMN_COUNT) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (section == REVIEW_TICK_COLUMN) return QString::fromUtf8(shown_heading_);
    return QString::fromUtf8(REVIEW_COLUMNS[section].heading);
}

ReviewTable::ReviewTable(ReviewTableActions actions, QWidget* parent)
    : QTreeView(parent), actions_(std::move(actions)) {
    // Every row is one line: the view then lays out only the rows on screen, not all of a long
    // list on every search.
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSortingEnabled(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int) {
        actions_.toggle_all();
        setFocus(Qt::MouseFocusReason);
    });
}

int ReviewTable::focused_row() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ReviewTable::focus_row(int row) {
    if (model() == nullptr || row < 0 || row >= model()->rowCount()) return;
    setCurrentIndex(model()->index(row, 0));
}

void ReviewTable::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QTreeView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    focus_row(index.row());
    if (index.column() == REVIEW_TICK_COLUMN) actions_.toggle(index.row());
    event->accept();
}

void ReviewTable::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : focused_row();
    if (event->button() == Qt::LeftButton && row >= 0) actions_.open(row);
    event->accept();
}

void ReviewTable::keyPressEvent(QKeyEvent* event) {
    const int row = focused_row();
    const int rows = model() == nullptr ? 0 : model()->rowCount();
    switch (event->key()) {
        case Qt::Key_Space:
            if (row >= 0) actions_.toggle(row);
            break;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            if (rows == 0) break;
            const int step = event->key() == Qt::Key_Up ? -1 : 1;
            const int next = row < 0 ? 0 : std::clamp(row + step, 0, rows - 1);
            focus_row(next);
            scrollTo(model()->index(next, 0));
            break;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (row >= 0) actions_.open(row);
            break;
        default:
            QTreeView::keyPressEvent(event);
            return;
    }
    event->accept();
}

}  // namespace kestrova::ui
