#include "ui/list_export.h"

#include <chrono>
#include <exception>

#include <QPushButton>

#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "ui/client_style.h"
#include "ui/logic/history_range.h"
#include "ui/logic/invoice_export.h"
#include "ui/logic/style_sheet.h"
#include "ui/message_presenter.h"
#include "ui/settings_prompts.h"

namespace kestrova::ui {

void export_task_list(QWidget* parent, const std::vector<model::InvoiceTask>& tasks,
                      const std::string& list_name, SettingsPrompts& prompts,
                      MessagePresenter& messages) {
    const std::string day = day_text(china_day(std::chrono::system_clock::now()));
    const std::optional<std::filesystem::path> file = prompts.choose_save_file(
        parent, EXPORT_BUTTON_LABEL, export_file_name(list_name, day), EXPORT_FILE_FILTER, "xlsx");
    if (!file) return;
    try {
        export_writer_for(*file)->write(invoice_export_table(tasks, list_name), *file);
    } catch (const std::exception& failure) {
        spdlog::error("export to {} failed: {}", core::path_to_utf8(*file), failure.what());
        messages.error(parent, "导出失败", failure.what());
        return;
    }
    messages.information(parent, "导出完成", export_done_text(tasks.size(), *file));
}

QPushButton* make_export_button(QWidget* parent, const char* object_name) {
    auto* button = new QPushButton(QString::fromUtf8(EXPORT_BUTTON_LABEL), parent);
    button->setObjectName(QString::fromUtf8(object_name));
    set_widget_style(button, styles::SMALL_BUTTON);
    return button;
}

}  // namespace kestrova::ui
