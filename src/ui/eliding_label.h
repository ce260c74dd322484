#pragma once

#include <QLabel>

namespace kestrova::ui {

// A one-line label that gives way when its row is short of room: it shrinks to a few characters
// and draws its text cut with "…", while text() stays whole (the tip may show it). For the
// status bar's messages, whose length comes from the failure they report.
class ElidingLabel final : public QLabel {
  public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kestrova::ui
