// The HTTP layer against real peers: the service sandbox (plain and TLS) and a keep-alive file
// server.
#include "net/http_session.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "core/text.h"
#include "net/curl_global.h"
#include "support/file_server.h"
#include "support/numbered_name.h"
#include "support/service_sandbox.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace kestrova::net {
namespace {

using namespace std::chrono_literals;

HttpRequest get(const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.timeout = 30s;
    return request;
}

// The log lines written while it lives.
class LogCapture {
  public:
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
        spdlog::default_logger()->sinks().push_back(sink_);
    }
    ~LogCapture() {
        auto& sinks = spdlog::default_logger()->sinks();
        std::erase(sinks, sink_);
    }
    std::string text() const {
        std::string all;
        for (const auto& line : sink_->last_formatted()) all += line;
        return all;
    }

  private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

// A run of downloads from one host shares one connection: a session opened 2 000 of them for
// 2 000 files before.
TEST(HttpSession, KeepsOneConnectionPerHostForARunOfRequests) {
    test::TempDir dir;
    for (int i = 0; i < 40; ++i)
        test::write_file(dir / test::numbered("f", i),
                         std::string(static_cast<std::size_t>(i) * 100, 'x'));
    const test::KeepAliveFileServer server(dir.path());
    HttpSession session;
    for (int i = 0; i < 40; ++i) {
        const HttpReply reply = session.perform(get(server.url() + "/" + test::numbered("f", i)));
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body.size(), static_cast<std::size_t>(i * 100));
    }
    EXPECT_EQ(session.connections_opened(), 1);

    // One-off exchanges each have a connection of their own.
    HttpSession other;
    EXPECT_EQ(other.perform(get(server.url() + "/f1")).status, 200);
    EXPECT_EQ(other.connections_opened(), 1);
    EXPECT_EQ(perform_http_exchange(get(server.url() + "/f1")).status, 200);
}

// A peer that closes every connection gets a new one each time, and a failed request does not
// spoil the session for the next.
TEST(HttpSession, ReconnectsWhenThePeerClosesAndAfterAFailure) {
    const test::ServiceSandbox sandbox;
    HttpSession session;
    sandbox.add_fault({{"kind", "close"}, {"path", "/closed/"}});
    EXPECT_THROW(session.perform(get(sandbox.http_url() + "/closed/")), HttpNetworkError);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(session.perform(get(sandbox.http_url() + "/updates/latest.json")).status, 200);
    EXPECT_EQ(session.connections_opened(), 4);
}

// Redirects are followed only where they keep the transfer encrypted (or on this machine from
// this machine), and the log says where each one led.
TEST(HttpSession, FollowsOnlyRedirectsThatStayOnHttps) {
    const test::TestCa ca;
    const test::ServiceSandbox sandbox(&ca);
    const test::ScopedEnvironment trust(CA_BUNDLE_ENVIRONMENT_VARIABLE,
                                        ca.ca_certificate().string());
    const std::string https_target = sandbox.https_url() + "/updates/latest.json";
    const std::string http_target = sandbox.http_url() + "/updates/latest.json";
    const struct {
        const char* name;
        std::string start;
        std::string location;
        bool followed;
    } cases[] = {
        {"https to https", sandbox.https_url() + "/moved/", https_target, true},
        {"loopback http to loopback http", sandbox.http_url() + "/moved/", http_target, true},
        {"loopback http to https", sandbox.http_url() + "/moved/", https_target, true},
        {"https to http", sandbox.https_url() + "/moved/", http_target, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.control("POST", "faults/clear");
        sandbox.add_fault({{"kind", "redirect"}, {"path", "/moved/"}, {"location", c.location}});
        HttpRequest request = get(c.start);
        request.follow_redirects = true;
        const LogCapture log;
        if (c.followed) {
            const HttpReply reply = perform_http_exchange(request);
            EXPECT_EQ(reply.status, 200);
            EXPECT_EQ(reply.url, c.location);
            EXPECT_TRUE(core::contains(log.text(), c.start + " -> " + c.location)) << log.text();
        } else {
            try {
                perform_http_exchange(request);
                ADD_FAILURE() << "followed";
            } catch (const HttpNetworkError& error) {
                EXPECT_EQ(error.failure(), HttpFailure::network);
                EXPECT_TRUE(core::contains(error.what(), c.location)) << error.what();
            }
            EXPECT_TRUE(core::contains(log.text(), "refused: " + c.start + " -> " + c.location))
                << log.text();
        }
        // Without asking for it, the redirect is the reply.
        EXPECT_EQ(perform_http_exchange(get(c.start)).status, 302);
    }
}

// A reply that trickles just fast enough to dodge the stall bound still ends: at the minimum
// speed, or at the deadline of the whole exchange.
TEST(HttpSession, ATrickleEndsAtTheMinimumSpeedOrTheDeadline) {
    const test::ServiceSandbox sandbox;
    const std::string body(400, 'x');
    const struct {
        const char* name;
        std::size_t minimum_bytes_per_second;
        std::chrono::milliseconds deadline;
        HttpFailure expected;
    } cases[] = {
        {"too slow", 1000, 600s, HttpFailure::too_slow},
        {"past the deadline", 0, 2s, HttpFailure::deadline},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.control("POST", "faults/clear");
        sandbox.add_fault(
            {{"kind", "drip"}, {"path", "/drip/"}, {"body", body}, {"interval", 0.1}});
        HttpRequest request = get(sandbox.http_url() + "/drip/");
        request.minimum_bytes_per_second = c.minimum_bytes_per_second;
        request.minimum_speed_window = 1s;
        request.deadline = c.deadline;
        try {
            perform_http_exchange(request);
            ADD_FAILURE() << "completed";
        } catch (const HttpNetworkError& error) {
            EXPECT_EQ(error.failure(), c.expected) << error.what();
        }
    }
}

}  // namespace
}  // namespace kestrova::net
