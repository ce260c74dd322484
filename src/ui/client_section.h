#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "api/merchant_client_api.h"

class QWidget;

namespace kestrova::store {
class ClientStore;
}

namespace kestrova::ui {

// What a section gets from the main window when it is created.
struct SectionContext {
    store::ClientStore& store;
    // A fresh session client whenever the section needs one.
    std::function<api::MerchantClientApi()> build_api;
    std::filesystem::path data_dir;
    // The sync indicators of the status bar (after a manual entry created a task).
    std::function<void()> mark_sync_activity;
};

// One of the five areas of the main shell. The shell builds it once per shell, shows it when its
// navigation button is pressed, and forwards the refreshes that arrive for it.
class ClientSection {
public:
    virtual ~ClientSection() = default;
    // Creates the section's widget as a child of parent and returns it (owned by parent).
    virtual QWidget* build(QWidget* parent) = 0;
    // The section became the visible one.
    virtual void show() = 0;
    // Reload from the store (a sync step or another section changed its data).
    virtual void refresh() = 0;
    // The invoice subjects changed: rebuild the subject filter and reload.
    virtual void subject_filter_changed() = 0;
};

using SectionFactory = std::function<std::unique_ptr<ClientSection>(const SectionContext&)>;

// The area of a section that has not been built yet: it says so and shows nothing else.
class UnavailableSection final : public ClientSection {
public:
    explicit UnavailableSection(std::string label) : label_(std::move(label)) {}
    QWidget* build(QWidget* parent) override;
    void show() override {}
    void refresh() override {}
    void subject_filter_changed() override {}

private:
    std::string label_;
};

// "「{label}」功能尚未在此版本中提供。"
std::string unavailable_section_text(const std::string& label);

}  // namespace kestrova::ui
