#pragma once

#include <map>
#include <string>

#include <QPointer>
#include <QWidget>

#include "ui/background_calls.h"
#include "ui/qrcode_dialog.h"
#include "ui/settings_context.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kestrova::ui {

// "二维码设置": the QR codes of the cache, changed at the service first; the focused code's image
// is shown beside the table and can be saved as a PNG file.
class QrCodeSettingsPage final : public QWidget {
  public:
    QrCodeSettingsPage(const SettingsContext& context, QWidget* parent = nullptr);

    void refresh_from_local();
    void sync_from_service();
    void open_qrcode_dialog(bool edit_focused);
    // "下载高清PNG二维码": a file chosen, the image fetched and written there.
    void download_focused_qrcode();
    void delete_focused_qrcode();

    QTreeWidget* table() const { return table_; }
    QPushButton* sync_button() const { return sync_; }
    QPushButton* add_button() const { return add_; }
    QPushButton* edit_button() const { return edit_; }
    QPushButton* download_button() const { return download_; }
    QPushButton* delete_button() const { return delete_; }
    QLabel* preview() const { return preview_; }
    QrCodeDialog* dialog() const { return dialog_; }

  private:
    void save_dialog();
    // The image of the focused code: from what this page fetched before, else fetched now.
    void show_focused_preview();
    void show_image(const std::string& png, const std::string& caption);

    const SettingsContext& context_;
    BackgroundCalls calls_;
    QTreeWidget* table_;
    QPushButton* sync_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* download_;
    QPushButton* delete_;
    QLabel* preview_;
    QLabel* preview_note_;
    // The images fetched in this session, by code id and address (a new address, a new image).
    std::map<std::string, std::string> images_;
    QPointer<QrCodeDialog> dialog_;
};

}  // namespace kestrova::ui
