#include "cdp/download_namer.h"

#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "core/text.h"

namespace kestrova::cdp {

std::string safe_download_name(const std::string& suggested) {
    std::string name = suggested;
    const auto separator = name.find_last_of("/\\");
    if (separator != std::string::npos) name = name.substr(separator + 1);
    std::string cleaned;
    for (const char c : name) {
        if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos) continue;
        if (static_cast<unsigned char>(c) < 0x20) continue;
        cleaned += c;
    }
    cleaned = core::trim(cleaned);
    if (cleaned.empty() || cleaned == "." || cleaned == "..") return "download";
    return cleaned;
}

void DownloadNamer::set_directory(Connection& connection, const std::filesystem::path& directory,
                                  const std::string& session_id) {
    const auto absolute = std::filesystem::absolute(directory);
    connection.call("Browser.setDownloadBehavior",
                    {{"behavior", "allowAndName"},
                     {"downloadPath", core::path_to_utf8(absolute)},
                     {"eventsEnabled", true}},
                    Connection::DEFAULT_TIMEOUT, session_id);
    std::lock_guard lock(mutex_);
    directory_ = absolute;
}

std::optional<std::filesystem::path> DownloadNamer::directory() const {
    std::lock_guard lock(mutex_);
    return directory_;
}

void DownloadNamer::set_next_name(const std::string& file_name) {
    std::lock_guard lock(mutex_);
    next_name_ = safe_download_name(file_name);
}

void DownloadNamer::listen(Connection& connection) {
    connection.subscribe("Browser.downloadWillBegin", [this](const Event& event) {
        on_will_begin(event.params.value("guid", std::string()),
                      event.params.value("suggestedFilename", std::string()));
    });
    connection.subscribe("Browser.downloadProgress", [this](const Event& event) {
        on_progress(event.params.value("guid", std::string()),
                    event.params.value("state", std::string()));
    });
}

void DownloadNamer::on_will_begin(const std::string& guid, const std::string& suggested_name) {
    std::lock_guard lock(mutex_);
    if (guid.empty() || !directory_ || pending_.count(guid) != 0) return;
    std::string name = next_name_ ? *next_name_ : safe_download_name(suggested_name);
    next_name_.reset();
    pending_[guid] = {*directory_, name};
}

void DownloadNamer::on_progress(const std::string& guid, const std::string& state) {
    if (state != "completed" && state != "canceled") return;
    Pending pending;
    {
        std::lock_guard lock(mutex_);
        const auto found = pending_.find(guid);
        if (found == pending_.end()) return;
        pending = found->second;
        pending_.erase(found);
    }
    if (state == "canceled") return;
    const auto source = pending.directory / core::path_from_utf8(guid);
    const auto target = pending.directory / core::path_from_utf8(pending.file_name);
    std::error_code error;
    std::filesystem::rename(source, target, error);
    if (error) {
        spdlog::warn("download {} could not be renamed to {}: {}", guid, pending.file_name,
                     error.message());
    }
    std::lock_guard lock(mutex_);
    ++completed_;
    next_completion_.request_stop();
    next_completion_ = std::stop_source();
}

std::uint64_t DownloadNamer::completed_count() const {
    std::lock_guard lock(mutex_);
    return completed_;
}

std::stop_token DownloadNamer::completion_token(std::uint64_t mark) const {
    std::lock_guard lock(mutex_);
    if (completed_ <= mark) return next_completion_.get_token();
    std::stop_source done;
    done.request_stop();
    return done.get_token();
}

}  // namespace kestrova::cdp
