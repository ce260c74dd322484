#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include <QPointer>
#include <QPushButton>

#include "ui/background_calls.h"
#include "ui/logic/account_forms.h"
#include "ui/message_presenter.h"
#include "ui/settings_context.h"

// The flows the settings pages share: a catalog's sync, a record dialog's save, a delete at the
// service. Each runs its service call in the background and reports over the page (or the
// dialog) on the UI thread.
namespace kestrova::ui {

// "从服务器同步…": the service's list merged into the cache, then the page rebuilt and
// "已同步 {n} 个{noun}" shown, or "同步失败" with the error's text.
template <typename Fetch>
void sync_catalog_from_service(BackgroundCalls& calls, const SettingsContext& context,
                               QWidget* page, QPushButton* button, const char* noun, Fetch fetch,
                               std::function<void()> refresh) {
    button->setEnabled(false);
    calls.run<std::size_t>(noun, context.service_job(std::move(fetch)),
                           [&context, page, button = QPointer<QPushButton>(button), noun,
                            refresh = std::move(refresh)](const CallOutcome<std::size_t>& outcome) {
                               if (button) button->setEnabled(true);
                               if (!outcome.ok()) {
                                   context.messages.error(page, "同步失败", outcome.error);
                                   return;
                               }
                               refresh();
                               context.messages.information(
                                   page, "已同步",
                                   "已同步 " + std::to_string(*outcome.value) + " 个" + noun);
                           });
}

// Shows a record dialog in place of the one the page had open; it goes when it is closed.
template <typename Dialog>
void show_record_dialog(QPointer<Dialog>& slot, Dialog* dialog) {
    if (slot) slot->close();
    slot = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// "保存" of a record dialog: the payload built (a rule failure is the warning "必填项" over the
// dialog, which stays open), the dialog locked while the service saves, then `saved` with the
// result (true closes the dialog), or the error "保存失败" over the dialog.
template <typename Dialog, typename Build, typename Save, typename Saved>
void save_record_dialog(BackgroundCalls& calls, const SettingsContext& context, QWidget* page,
                        QPointer<Dialog> dialog, const char* what, Build build, Save save,
                        Saved saved) {
    if (!dialog) return;
    using Payload = std::invoke_result_t<Build>;
    using Result = std::invoke_result_t<Save, const api::MerchantClientApi&,
                                        const store::ClientStore&, const Payload&>;
    Payload payload;
    try {
        payload = build();
    } catch (const ValidationError& error) {
        context.messages.warning(dialog, "必填项", error.what());
        return;
    }
    dialog->set_busy(true);
    calls.run<Result>(
        what,
        context.service_job([payload = std::move(payload), save](const api::MerchantClientApi& api,
                                                                 const store::ClientStore& store) {
            return save(api, store, payload);
        }),
        [&context, page, dialog, saved = std::move(saved)](const CallOutcome<Result>& outcome) {
            if (dialog) dialog->set_busy(false);
            QWidget* over = dialog ? static_cast<QWidget*>(dialog) : page;
            if (!outcome.ok()) {
                context.messages.error(over, "保存失败", outcome.error);
                return;
            }
            if (saved(*outcome.value, over) && dialog) dialog->accept();
        });
}

// A delete at the service (and then in the cache), `deleted` afterwards, or the error "删除失败".
template <typename Remove>
void delete_at_service(BackgroundCalls& calls, const SettingsContext& context, QWidget* page,
                       const char* what, Remove remove, std::function<void()> deleted) {
    calls.run<Done>(
        what,
        context.service_job(
            [remove](const api::MerchantClientApi& api, const store::ClientStore& store) {
                remove(api, store);
                return Done{};
            }),
        [&context, page, deleted = std::move(deleted)](const CallOutcome<Done>& outcome) {
            if (!outcome.ok()) {
                context.messages.error(page, "删除失败", outcome.error);
                return;
            }
            deleted();
        });
}

}  // namespace kestrova::ui
