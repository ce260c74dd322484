#pragma once

#include <string>

#include <QGroupBox>

#include "ui/background_calls.h"
#include "ui/logic/email_settings.h"
#include "ui/settings_context.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kestrova::ui {

class FieldChecks;

// "邮箱设置": the official mailbox or an own one (provider, address, authorisation code, server,
// port), saved locally (the store keeps the code encrypted and flags the rest for upload) and
// tested with a mail or the official quota.
class EmailSettingsFrame final : public QGroupBox {
  public:
    EmailSettingsFrame(const SettingsContext& context, QWidget* parent = nullptr);

    // The active configuration of the store into the form.
    void load_from_store();
    // Fills the fields for a provider choice from its saved profile (or the presets).
    void apply_choice(const std::string& choice);
    void save();
    void test();

    QComboBox* provider_box() const { return provider_; }
    QLineEdit* field(const char* name) const;
    QPushButton* save_button() const { return save_; }
    QPushButton* test_button() const { return test_; }
    // "自有邮箱失败时改用官方代发", saved with the rest.
    QCheckBox* fallback_box() const { return fallback_; }

  private:
    EmailFormFields fields() const;
    void show_fields(const EmailFormFields& fields);
    void show_check(const MailboxCheckOutcome& outcome);

    const SettingsContext& context_;
    BackgroundCalls calls_;
    QComboBox* provider_;
    QCheckBox* fallback_;
    QPushButton* save_;
    QPushButton* test_;
    FieldChecks* checks_ = nullptr;
};

}  // namespace kestrova::ui
