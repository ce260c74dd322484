#pragma once

#include <functional>
#include <vector>

#include <QWidget>

#include "ui/logic/list_search.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace kestrova::ui {

// The search box of a list, and its state drop-down when the list has states; every change (each
// keystroke) calls changed.
class ListSearchBar final : public QWidget {
  public:
    ListSearchBar(std::vector<StateChoice> states, std::function<void()> changed,
                  QWidget* parent = nullptr);

    ListFilter filter() const;
    QLineEdit* keyword() const { return keyword_; }
    // Nothing for a list without states.
    QComboBox* state() const { return state_; }
    // Chooses the drop-down's entry of exactly these states (none: all), or of that one state.
    void choose_states(const std::vector<TaskState>& states);
    void choose_state(std::optional<TaskState> state);

  private:
    std::vector<StateChoice> states_;
    QLineEdit* keyword_ = nullptr;
    QComboBox* state_ = nullptr;
};

// The totals line under a list (muted, named for tests).
QLabel* make_totals_label(QWidget* parent, const char* object_name);

}  // namespace kestrova::ui
