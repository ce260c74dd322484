#include "cdp/connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <thread>

#include "cdp/errors.h"
#include "cdp/fake_transport.h"

namespace kestrova::cdp {
namespace {

using test::FakeTransport;
using namespace std::chrono_literals;

// A connection over a scripted transport; the transport stays reachable for the test.
struct Scripted {
    explicit Scripted(FakeTransport::Responder responder) {
        auto owned = std::make_unique<FakeTransport>(std::move(responder));
        transport = owned.get();
        connection = std::make_unique<Connection>(std::move(owned));
    }
    FakeTransport* transport;
    std::unique_ptr<Connection> connection;
};

nlohmann::json reply_to(const nlohmann::json& command, nlohmann::json result) {
    return {{"id", command["id"]}, {"result", std::move(result)}};
}

TEST(Connection, RepliesReachTheirOwnCommandsEvenOutOfOrder) {
    // The first command is answered only after the second: each caller must get its own result.
    std::mutex mutex;
    std::vector<nlohmann::json> held;
    Scripted scripted([&](FakeTransport& transport, const nlohmann::json& command) {
        std::lock_guard lock(mutex);
        held.push_back(command);
        if (held.size() == 2) {
            transport.push(reply_to(held[1], {{"echo", held[1]["params"]["n"]}}));
            transport.push(reply_to(held[0], {{"echo", held[0]["params"]["n"]}}));
        }
    });
    auto first = std::async(std::launch::async, [&] {
        return scripted.connection->call("Test.echo", {{"n", 1}});
    });
    while (true) {
        std::lock_guard lock(mutex);
        if (!held.empty()) break;
    }
    const auto second = scripted.connection->call("Test.echo", {{"n", 2}});
    EXPECT_EQ(second["echo"], 2);
    EXPECT_EQ(first.get()["echo"], 1);

    const auto sent = scripted.transport->sent();
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_LT(sent[0]["id"].get<int>(), sent[1]["id"].get<int>());
}

TEST(Connection, ErrorReplyBecomesProtocolErrorNamingTheMethod) {
    Scripted scripted([](FakeTransport& transport, const nlohmann::json& command) {
        transport.push(
            {{"id", command["id"]},
             {"error", {{"code", -32000}, {"message", "Cannot find context"}, {"data", "id 7"}}}});
    });
    try {
        scripted.connection->call("Runtime.evaluate", {{"expression", "1"}});
        FAIL() << "no error";
    } catch (const ProtocolError& error) {
        EXPECT_STREQ(error.what(), "Protocol error (Runtime.evaluate): Cannot find context id 7");
    }
}

TEST(Connection, CommandWithoutReplyTimesOutAndALateReplyIsIgnored) {
    std::atomic<int> count{0};
    nlohmann::json unanswered;
    Scripted scripted([&](FakeTransport& transport, const nlohmann::json& command) {
        if (count++ == 0) {
            unanswered = command;
            return;
        }
        // The late reply of the first command arrives before the second's own.
        transport.push(reply_to(unanswered, {{"late", true}}));
        transport.push(reply_to(command, {{"fresh", true}}));
    });
    EXPECT_THROW(scripted.connection->call("Page.navigate", {}, 30ms), TimeoutError);
    const auto next = scripted.connection->call("Page.reload", {}, 5s);
    EXPECT_TRUE(next.contains("fresh"));
    EXPECT_FALSE(next.contains("late"));
}

TEST(Connection, EventsGoToSubscribersOfTheirMethodUntilUnsubscribed) {
    Scripted scripted([](FakeTransport& transport, const nlohmann::json& command) {
        transport.push(
            {{"method", "Page.loadEventFired"}, {"params", {{"n", command["params"]["n"]}}}});
        transport.push({{"method", "Other.event"}, {"params", {}}, {"sessionId", "S1"}});
        transport.push(reply_to(command, {}));
    });
    std::mutex mutex;
    std::vector<int> loads;
    std::vector<std::string> all;
    const auto load_id =
        scripted.connection->subscribe("Page.loadEventFired", [&](const Event& event) {
            std::lock_guard lock(mutex);
            loads.push_back(event.params["n"].get<int>());
        });
    scripted.connection->subscribe("", [&](const Event& event) {
        std::lock_guard lock(mutex);
        all.push_back(event.method + "@" + event.session_id);
    });
    scripted.connection->call("Test.go", {{"n", 1}});
    scripted.connection->unsubscribe(load_id);
    scripted.connection->call("Test.go", {{"n", 2}});

    std::lock_guard lock(mutex);
    EXPECT_EQ(loads, std::vector<int>{1});
    EXPECT_EQ(all, (std::vector<std::string>{"Page.loadEventFired@", "Other.event@S1",
                                             "Page.loadEventFired@", "Other.event@S1"}));
}

TEST(Connection, SessionIdTravelsWithTheCommand) {
    Scripted scripted([](FakeTransport& transport, const nlohmann::json& command) {
        transport.push(reply_to(command, {}));
    });
    scripted.connection->call("Runtime.enable", {}, 5s, "SESSION-9");
    scripted.connection->call("Runtime.enable", {}, 5s);
    const auto sent = scripted.transport->sent();
    EXPECT_EQ(sent[0]["sessionId"], "SESSION-9");
    EXPECT_FALSE(sent[1].contains("sessionId"));
}

TEST(Connection, ClosedTargetFailsPendingAndLaterCommands) {
    Scripted scripted([](FakeTransport& transport, const nlohmann::json&) { transport.close(); });
    try {
        scripted.connection->call("Runtime.evaluate", {}, 10s);
        FAIL() << "no error";
    } catch (const TargetClosedError& error) {
        EXPECT_STREQ(error.what(), "Protocol error (Runtime.evaluate): Target closed");
    }
    EXPECT_THROW(scripted.connection->call("DOM.getDocument", {}, 10s), TargetClosedError);
    EXPECT_TRUE(scripted.connection->is_closed());
}

TEST(Connection, PendingCommandFailsAtOnceWhenTheBrowserGoesAway) {
    Scripted scripted([](FakeTransport&, const nlohmann::json&) {});
    auto pending = std::async(std::launch::async,
                              [&] { return scripted.connection->call("Page.navigate", {}, 60s); });
    while (scripted.transport->sent().empty()) std::this_thread::yield();
    scripted.transport->close();
    // Far inside the 60 s deadline: the close, not the time-out, ends the wait.
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
    EXPECT_THROW(pending.get(), TargetClosedError);
}

// A transport that writes later, as the WebSocket's I/O thread does: send only queues, and the
// test decides when each queued message is written or fails.
class LaterWrites final : public Transport {
  public:
    void send(std::string message, SendFailed failed) override {
        std::lock_guard lock(mutex_);
        queued_.push_back({nlohmann::json::parse(message), std::move(failed)});
        changed_.notify_all();
    }
    std::optional<std::string> receive() override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !inbox_.empty() || closed_; });
        if (inbox_.empty()) return std::nullopt;
        auto message = inbox_.front();
        inbox_.pop_front();
        return message;
    }
    void close() override {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    struct Queued {
        nlohmann::json command;
        SendFailed failed;
    };
    // The next queued message, once there is one.
    Queued next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !queued_.empty(); });
        Queued queued = std::move(queued_.front());
        queued_.pop_front();
        return queued;
    }
    void reply(const nlohmann::json& message) {
        std::lock_guard lock(mutex_);
        inbox_.push_back(message.dump());
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Queued> queued_;
    std::deque<std::string> inbox_;
    bool closed_ = false;
};

TEST(Connection, AWriteThatFailsAfterTheSendReturnedFailsOnlyItsOwnCall) {
    auto owned = std::make_unique<LaterWrites>();
    LaterWrites& transport = *owned;
    Connection connection(std::move(owned));
    auto failing =
        std::async(std::launch::async, [&] { return connection.call("Page.navigate", {}, 60s); });
    auto answered = std::async(std::launch::async,
                               [&] { return connection.call("Runtime.evaluate", {}, 60s); });
    auto first = transport.next();
    auto second = transport.next();
    auto& navigate = first.command["method"] == "Page.navigate" ? first : second;
    auto& evaluate = first.command["method"] == "Page.navigate" ? second : first;
    navigate.failed("connection reset");
    // Far inside the 60 s deadline: the failed write, not the time-out, ends the wait.
    ASSERT_EQ(failing.wait_for(10s), std::future_status::ready);
    try {
        failing.get();
        FAIL() << "no error";
    } catch (const TargetClosedError& error) {
        EXPECT_STREQ(error.what(), "Protocol error (Page.navigate): Target closed");
    }
    transport.reply(reply_to(evaluate.command, {{"ok", true}}));
    EXPECT_EQ(answered.get()["ok"], true);
}

TEST(Connection, UnreadableMessagesAreSkipped) {
    Scripted scripted([](FakeTransport& transport, const nlohmann::json& command) {
        transport.push("not json");
        transport.push(reply_to(command, {{"ok", true}}));
    });
    EXPECT_TRUE(scripted.connection->call("Test.ok")["ok"].get<bool>());
}

// Replies of shapes the protocol does not promise; each must fail its own call with a protocol
// error that names the method, and the connection must go on serving the next call.
TEST(Connection, ErrorRepliesOfAnyShapeFailOnlyTheirOwnCall) {
    struct Case {
        const char* name;
        nlohmann::json reply_members;
        const char* expected_text;
    };
    const std::vector<Case> cases = {
        {"bare text", {{"error", "Target crashed"}}, "Protocol error (Test.odd): Target crashed"},
        {"number", {{"error", 42}}, "Protocol error (Test.odd): unexpected error reply 42"},
        {"message not a text",
         {{"error", {{"code", 1}, {"message", 7}}}},
         R"(Protocol error (Test.odd): unexpected error reply {"code":1,"message":7})"},
        {"no message",
         {{"error", {{"code", -32601}}}},
         R"(Protocol error (Test.odd): unexpected error reply {"code":-32601})"},
        {"data not a text",
         {{"error", {{"message", "Bad"}, {"data", {1, 2}}}}},
         "Protocol error (Test.odd): Bad"},
        {"result not an object",
         {{"result", "done"}},
         R"(Protocol error (Test.odd): unexpected reply "done")"},
        {"null error",
         {{"error", nullptr}},
         "Protocol error (Test.odd): unexpected error reply null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scripted scripted([&](FakeTransport& transport, const nlohmann::json& command) {
            if (command["method"] == "Test.odd") {
                auto reply = c.reply_members;
                reply["id"] = command["id"];
                transport.push(reply);
            } else {
                transport.push(reply_to(command, {{"ok", true}}));
            }
        });
        try {
            scripted.connection->call("Test.odd", {}, 10s);
            ADD_FAILURE() << "no error";
        } catch (const ProtocolError& error) {
            EXPECT_EQ(std::string(error.what()), c.expected_text);
        }
        EXPECT_FALSE(scripted.connection->is_closed());
        EXPECT_TRUE(scripted.connection->call("Test.ok", {}, 10s)["ok"].get<bool>());
    }
}

TEST(Connection, EventsOfAnOddShapeReachSubscribersWithoutEndingTheReader) {
    Scripted scripted([](FakeTransport& transport, const nlohmann::json& command) {
        transport.push({{"method", "Odd.event"}, {"params", "text"}, {"sessionId", 5}});
        transport.push({{"method", 12}, {"params", {{"n", 1}}}});
        transport.push({{"id", "not a number"}, {"result", {}}});
        transport.push(reply_to(command, {{"ok", true}}));
    });
    std::mutex mutex;
    std::vector<std::string> seen;
    scripted.connection->subscribe("", [&](const Event& event) {
        std::lock_guard lock(mutex);
        seen.push_back(event.method + "@" + event.session_id + ":" + event.params.dump());
    });
    EXPECT_TRUE(scripted.connection->call("Test.ok", {}, 10s)["ok"].get<bool>());
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"Odd.event@:{}", "@:{\"n\":1}"}));
}

}  // namespace
}  // namespace kestrova::cdp
