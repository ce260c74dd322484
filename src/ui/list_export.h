#pragma once

#include <string>
#include <vector>

#include "model/invoice_task.h"

class QPushButton;
class QWidget;

namespace kestrova::ui {

class MessagePresenter;
class SettingsPrompts;

// "导出 Excel" of a list: asks where (an .xlsx, or a .csv for whoever names one), writes the
// tasks the list shows and says how it went.
void export_task_list(QWidget* parent, const std::vector<model::InvoiceTask>& tasks,
                      const std::string& list_name, SettingsPrompts& prompts,
                      MessagePresenter& messages);

// The list's "导出 Excel" button (small look, named for tests).
QPushButton* make_export_button(QWidget* parent, const char* object_name);

}  // namespace kestrova::ui
