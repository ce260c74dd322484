#pragma once

#include <string>

#include <QDialog>

#include "taxsite/dry_run.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kestrova::ui {

// "试开票报告": the task tried, a summary, one row per step (its name, time, 通过/未通过 and, for
// the failing step, what went wrong and where its failure record is), and "复制报告" for support.
class DryRunReportDialog final : public QDialog {
  public:
    DryRunReportDialog(const taxsite::DryRunReport& report, const std::string& task_label,
                       QWidget* parent);

    QLabel* summary() const { return summary_; }
    QTreeWidget* steps() const { return steps_; }
    QPushButton* copy_button() const { return copy_; }
    // The report as the copy button puts it on the clipboard.
    const std::string& text() const { return text_; }

  private:
    QLabel* summary_ = nullptr;
    QTreeWidget* steps_ = nullptr;
    QPushButton* copy_ = nullptr;
    std::string text_;
};

}  // namespace kestrova::ui
