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
class ReviewTableModel final : public QAbstractTableModel {
  public:
    ReviewTableModel(const ReviewTicks& ticks, QObject* parent);

    void set_rows(std::vector<ReviewListRow> rows);
    const std::vector<ReviewListRow>& rows() const { return rows_; }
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

    const ReviewTicks& ticks_;
    const char* shown_heading_ = UNTICKED_MARK;
    std::vector<ReviewListRow> rows_;
    std::unordered_map<std::string, int> row_by_id_;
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
