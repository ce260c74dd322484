#pragma once

#include <optional>

#include <QDialog>
#include <QPixmap>

#include "ui/logic/support_contact.h"

namespace kestrova::ui {

// "联系客服": QQ and WeChat (and the note) on the left, the cached WeChat QR image on the right
// when it loads; "确定", Enter and Escape close it.
class SupportContactDialog final : public QDialog {
  public:
    SupportContactDialog(const SupportContact& contact, const std::optional<QPixmap>& qr_image,
                         QWidget* main_window);
};

}  // namespace kestrova::ui
