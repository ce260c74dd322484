#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <QPointer>
#include <QPushButton>

#include "ui/background_calls.h"
#include "ui/message_presenter.h"
#include "ui/settings_context.h"

namespace kestrova::ui {

// "从服务器同步…" of a catalog page: the service's list merged into the cache in the background,
// then the page rebuilt and "已同步 {n} 个{noun}" shown, or "同步失败" with the error's text.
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

}  // namespace kestrova::ui
