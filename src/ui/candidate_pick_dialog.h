#pragma once

#include <optional>
#include <string>

#include <QDialog>

#include "issuing/run_events.h"

class QPushButton;
class QTreeWidget;

namespace kestrova::ui {

// The invoices the site listed for a held task, for the merchant to pick the task's own: number,
// time and amount; one that another task carries is shown but cannot be picked.
class CandidatePickDialog final : public QDialog {
  public:
    CandidatePickDialog(const issuing::HeldTaskCandidates& offer, QWidget* parent = nullptr);

    // The picked number, once accepted.
    std::optional<std::string> picked() const;
    QTreeWidget* table() const { return table_; }
    QPushButton* pick_button() const { return pick_; }

    // The dialog; the number picked, nothing when closed without a pick.
    static std::optional<std::string> ask(QWidget* parent,
                                          const issuing::HeldTaskCandidates& offer);

  private:
    QTreeWidget* table_ = nullptr;
    QPushButton* pick_ = nullptr;
};

}  // namespace kestrova::ui
