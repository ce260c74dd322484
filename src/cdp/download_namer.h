#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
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
};

// The plain file name of a suggested download name: no directories, no characters Windows refuses;
// "download" when nothing is left.
std::string safe_download_name(const std::string& suggested);

}  // namespace kestrova::cdp
