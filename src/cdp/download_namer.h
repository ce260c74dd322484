#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "cdp/connection.h"

namespace kestrova::cdp {

// Names downloads. The browser is told to write each download under its GUID ("allowAndName"), so
// no half-written file ever carries a real name; when a download completes it is renamed to the
// name requested for the next download, or else to the name the site suggested (reduced to a plain
// file name). One namer may listen on several connections (a tab and its browser): each download is
// handled once, by its GUID.
class DownloadNamer {
  public:
    // Sends Browser.setDownloadBehavior on the connection; throws ProtocolError when refused.
    void set_directory(Connection& connection, const std::filesystem::path& directory,
                       const std::string& session_id = {});
    std::optional<std::filesystem::path> directory() const;
    void set_next_name(const std::string& file_name);

    // Routes the connection's download events here; call once per connection.
    void listen(Connection& connection);

    // How many downloads have completed (and been named) so far.
    std::uint64_t completed_count() const;
    // A token that is requested as soon as more than `mark` downloads have completed (at once when
    // they already have): a wait on it ends with the download instead of at its own time-out.
    std::stop_token completion_token(std::uint64_t mark) const;

  private:
    void on_will_begin(const std::string& guid, const std::string& suggested_name);
    void on_progress(const std::string& guid, const std::string& state);

    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> directory_;
    std::optional<std::string> next_name_;
    struct Pending {
        std::filesystem::path directory;
        std::string file_name;
    };
    std::map<std::string, Pending> pending_;
    std::uint64_t completed_ = 0;
    // Requested and replaced by the next completion.
    std::stop_source next_completion_;
};

// The plain file name of a suggested download name: no directories, no characters Windows refuses;
// "download" when nothing is left.
std::string safe_download_name(const std::string& suggested);

}  // namespace kestrova::cdp
