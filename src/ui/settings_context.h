#pragma once

#include <functional>
#include <string>
#include <utility>

#include "api/merchant_client_api.h"
#include "store/client_store.h"
#include "ui/background_calls.h"
#include "ui/logic/email_settings.h"
#include "ui/logic/subject_settings.h"

namespace kestrova::ui {

class MessagePresenter;
class SettingsAccess;
class SettingsPrompts;

// What every page of the settings section works with. The store is read on the UI thread; a
// background job takes its own copy of it (a store is a value naming the database file).
struct SettingsContext {
    const store::ClientStore& store;
    std::function<api::MerchantClientApi()> build_api;
    MessagePresenter& messages;
    SettingsPrompts& prompts;
    SettingsAccess& settings;
    RunInBackground run_in_background;
    TestMailSender send_test_email;

    // A job for a worker: the work with a fresh service client and a copy of the store.
    template <typename Work>
    auto service_job(Work work) const {
        return [work = std::move(work), api = build_api(), db = store] { return work(api, db); };
    }
};

// How the pages reach each other: the shared province map and the refreshes one page's change
// causes elsewhere.
struct SettingsLinks {
    RegionMap* regions = nullptr;
    // The subject cache changed (after the subject page rebuilt itself): the QR codes, which name
    // subjects and go with a deleted one, are rebuilt and the other sections' subject filters
    // follow.
    std::function<void()> subjects_changed;
};

}  // namespace kestrova::ui
