#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/child_process.h"

namespace kestrova::test {

// A plain static file server on 127.0.0.1 that keeps connections alive between requests (HTTP/1.1),
// as a real download host does: Python's http.server over a folder, in a child process.
class KeepAliveFileServer {
  public:
    explicit KeepAliveFileServer(const std::filesystem::path& folder);

    // "http://127.0.0.1:<port>", without a trailing slash.
    const std::string& url() const { return url_; }

  private:
    std::unique_ptr<ChildProcess> process_;
    std::string url_;
};

}  // namespace kestrova::test
