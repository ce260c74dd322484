#pragma once

#include <array>
#include <thread>

#include <QTimer>
#include <QWidget>

#include "updater/wizard_events.h"
#include "updater/wizard_model.h"
#include "updater/wizard_worker.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

namespace kestrova::updater {

// The wizard's only window: six steps, a status line with its progress bar, a detail line, and
// the retry and close buttons. The update runs on a worker thread that reaches this window only
// through the event queue, which the window drains every 100 milliseconds.
class UpdateWizardWindow final : public QWidget {
  public:
    UpdateWizardWindow(WizardOptions options, WizardServices services);
    ~UpdateWizardWindow() override;

    // Starts the update, or retries it; nothing while one runs.
    void start_update();
    // Applies every queued event to the window.
    void process_events();

    const WizardModel& model() const { return model_; }
    QPushButton* retry_button() const { return retry_; }
    QPushButton* close_button() const { return close_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void refresh();

    WizardOptions options_;
    WizardServices services_;
    WizardModel model_;
    WizardEventQueue events_;
    std::thread worker_;
    QLabel* status_;
    QProgressBar* progress_;
    std::array<QLabel*, STEP_NAMES.size()> steps_{};
    QLabel* detail_;
    QPushButton* retry_;
    QPushButton* close_;
    QTimer drain_timer_;
};

}  // namespace kestrova::updater
