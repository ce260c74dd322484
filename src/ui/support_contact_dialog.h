#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QPixmap>

#include "ui/logic/support_contact.h"

namespace kestrova::ui {

// "联系客服": QQ and WeChat (and the note) on the left, the cached WeChat QR image on the right
// when it loads; "确定", Enter and Escape close it. "打开日志文件夹" shows support staff the
// client's log files (the dialog is handed in as the parent of any message). With start_dry_run,
// "试开票" closes it and starts a dry run, so that support can ask for one.
class SupportContactDialog final : public QDialog {
  public:
    SupportContactDialog(const SupportContact& contact, const std::optional<QPixmap>& qr_image,
                         std::function<void(QWidget* dialog)> open_log_folder, QWidget* main_window,
                         std::function<void()> start_dry_run = {});
};

}  // namespace kestrova::ui
