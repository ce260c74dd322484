#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractTableModel>
#include <QTreeView>

#include "ui/logic/review_list.h"
#include "ui/logic/review_ticks.h"

namespace kestrova::ui {

// The listed requests with their ticks: the tick mark in the first column, ticked rows on
// UI_SELECTED, queued approvals in muted text, failed ones in red, each with a note saying why.
// It holds every loaded request and shows those at the given positions: a search swaps the
// positions only, and copies no row.
class ReviewTableModel final : public QAbstractTableModel {
  public:
    ReviewTableModel(const ReviewTicks& ticks, QObject* parent);

    // A new load: every row, and the positions of those shown (in table order).
    void set_rows(std::vector<ReviewListRow> rows, std::vector<std::size_t> shown);
    // Another search over the same rows.
    void show(std::vector<std::size_t> shown);
    const std::vector<ReviewListRow>& all_rows() const { return all_; }
    const std::vector<std::size_t>& shown() const { return shown_; }
    // The row shown at a table row (0 <= row < rowCount()).
    const ReviewListRow& row(int row) const { return all_[shown_[static_cast<std::size_t>(row)]]; }
    // Some listed request's approval waits to be sent.
    bool has_queued_approvals() const { return queued_approvals_; }
    // The row of the request, -1 when it is not listed.
    int row_of(const std::string& id) const;
    // The ticks changed: of one row, or of any.
    void tick_changed(int row);
    void ticks_changed();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    void heading_changed();
    // The table row of each loaded row (-1 for a hidden one) and the queued mark, for shown_.
    void index_shown();

    const ReviewTicks& ticks_;
    const char* shown_heading_ = UNTICKED_MARK;
    std::vector<ReviewListRow> all_;
    std::unordered_map<std::string, std::size_t> position_by_id_;
    std::vector<std::size_t> shown_;
    std::vector<int> table_row_;
    bool queued_approvals_ = false;
};

// What the table's mouse and keys do, handed to the section.
struct ReviewTableActions {
    std::function<void(int row)> toggle;
    std::function<void()> toggle_all;
    std::function<void(int row)> open;
};

// The review table: a click on a row focuses and selects it (and in the tick column toggles its
// tick) without the toolkit's own click handling; a heading click ticks or unticks all and keeps
// the keyboard focus in the table; Space toggles, Up and Down move, Return and a double click
// open the editor.
class ReviewTable final : public QTreeView {
  public:
    ReviewTable(ReviewTableActions actions, QWidget* parent);

    // The focused row, -1 without one.
    int focused_row() const;
    void focus_row(int row);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    ReviewTableActions actions_;
};

}  // namespace kestrova::ui
