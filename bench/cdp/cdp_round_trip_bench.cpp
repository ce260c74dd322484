// The DevTools client's round trips beside the floor of a minimal single-thread Boost.Beast client
// on the same page target, in one run (side_by_side.h): a bare Runtime.evaluate through
// Connection::call and through Tab::evaluate, and the find/click/type sequence of
// cdp_sequence_bench.cpp beside the browser's input-acknowledgement floor: the bare client sending
// the sequence's input events and one bare evaluate per page look-up. Needs a running browser:
// KESTROVA_BENCH_PORT (its debugging port) and KESTROVA_BENCH_URL (the bench page), as
// run_round_trip_bench.sh sets them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "cdp/endpoints.h"
#include "cdp/tab.h"
#include "side_by_side.h"

namespace {

using namespace std::chrono_literals;
using kestrova::cdp::Locator;
using nlohmann::json;
namespace beast = boost::beast;
namespace net = boost::asio;

constexpr int ROUNDS = 9;
constexpr int CALLS_PER_ROUND = 500;
constexpr int SEQUENCES_PER_ROUND = 40;
constexpr const char* TYPED = "abcdefghij0123456789";

// One WebSocket, one thread, blocking reads and writes, no JSON beyond the reply's id.
class BareClient {
  public:
    BareClient(const std::string& port, const std::string& target_id) {
        net::ip::tcp::resolver resolver(ioc_);
        net::connect(ws_.next_layer(), resolver.resolve("127.0.0.1", port));
        ws_.next_layer().set_option(net::ip::tcp::no_delay(true));
        ws_.handshake("127.0.0.1:" + port, "/devtools/page/" + target_id);
        ws_.text(true);
    }

    json call(const std::string& method, const json& params) {
        const int id = next_id_++;
        ws_.write(net::buffer(json{{"id", id}, {"method", method}, {"params", params}}.dump()));
        while (true) {
            buffer_.clear();
            ws_.read(buffer_);
            json message = json::parse(beast::buffers_to_string(buffer_.data()));
            if (message.value("id", 0) == id) return message;
        }
    }

  private:
    net::io_context ioc_;
    beast::websocket::stream<net::ip::tcp::socket> ws_{ioc_};
    beast::flat_buffer buffer_;
    int next_id_ = 1;
};

std::string required(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') throw std::runtime_error(std::string(name) + " unset");
    return value;
}

double per_call(int count, double seconds) { return seconds / count; }

// The sequence of cdp_sequence_bench.cpp.
void step_sequence(kestrova::cdp::Tab& tab) {
    auto hall = tab.find(Locator::text_contains("发票业务"), 1s);
    (void)hall->text();
    auto target = tab.find(Locator::xpath("//tr[contains(@class, \"el-table__row\")]/td[2]"), 1s);
    tab.find(Locator::css("#go"), 1s)->click();
    tab.find(Locator::css("#name"), 1s)->type(TYPED);
    (void)tab.evaluate("document.title");
}

// The floor of that sequence: its input events (the mouse to the button, press, release; the
// text inserted) and one bare evaluate for each of its seven page look-ups and reads.
void input_floor(BareClient& bare, double x, double y) {
    const json evaluate = {{"expression", "1"}, {"returnByValue", true}};
    for (int look = 0; look < 5; ++look) bare.call("Runtime.evaluate", evaluate);
    bare.call("Input.dispatchMouseEvent",
              {{"type", "mouseMoved"}, {"x", x}, {"y", y}, {"button", "none"}});
    for (const char* type : {"mousePressed", "mouseReleased"}) {
        bare.call("Input.dispatchMouseEvent", {{"type", type},
                                               {"x", x},
                                               {"y", y},
                                               {"button", "left"},
                                               {"buttons", 1},
                                               {"clickCount", 1}});
    }
    bare.call("Runtime.evaluate",
              {{"expression", "document.querySelector('#name').focus()"}, {"returnByValue", true}});
    bare.call("Input.insertText", {{"text", TYPED}});
    bare.call("Runtime.evaluate", evaluate);
}

}  // namespace

int main() {
    try {
        const std::string port = required("KESTROVA_BENCH_PORT");
        const std::string url = required("KESTROVA_BENCH_URL");
        const auto pages =
            kestrova::cdp::page_targets(kestrova::cdp::list_targets(std::stoi(port), 1500ms));
        if (pages.empty()) throw std::runtime_error("no page target");
        auto tab = kestrova::cdp::Tab::attach(std::stoi(port), pages.front().id);
        tab->call("Page.navigate", {{"url", url}});
        while (tab->evaluate("document.readyState === 'complete' && location.href") != url) {
            std::this_thread::sleep_for(10ms);
        }
        BareClient bare(port, pages.front().id);
        const json box = tab->evaluate(
            "(() => { const r = document.querySelector('#go').getBoundingClientRect();"
            " return [r.x + r.width / 2, r.y + r.height / 2]; })()");
        const double x = box[0].get<double>();
        const double y = box[1].get<double>();

        const json evaluate = {{"expression", "1"}, {"returnByValue", true}};
        // The command Tab::evaluate sends: the browser awaits a promise, which costs it time too.
        const json awaited = {{"expression", "1"}, {"returnByValue", true}, {"awaitPromise", true}};
        const auto bare_calls = [&](const json& params) {
            return [&bare, params] {
                return per_call(CALLS_PER_ROUND, kestrova::bench::seconds_of([&] {
                                    for (int i = 0; i < CALLS_PER_ROUND; ++i)
                                        bare.call("Runtime.evaluate", params);
                                }));
            };
        };
        kestrova::bench::run_side_by_side(
            "Connection::call round trip", "bare Beast client", bare_calls(evaluate),
            [&] {
                return per_call(CALLS_PER_ROUND, kestrova::bench::seconds_of([&] {
                                    for (int i = 0; i < CALLS_PER_ROUND; ++i)
                                        tab->call("Runtime.evaluate", evaluate);
                                }));
            },
            ROUNDS, 1.1);
        kestrova::bench::run_side_by_side(
            "Tab::evaluate round trip", "bare Beast client", bare_calls(awaited),
            [&] {
                return per_call(CALLS_PER_ROUND, kestrova::bench::seconds_of([&] {
                                    for (int i = 0; i < CALLS_PER_ROUND; ++i) tab->evaluate("1");
                                }));
            },
            ROUNDS, 1.1);
        kestrova::bench::run_side_by_side(
            "find/click/type sequence", "input-acknowledgement floor",
            [&] {
                return per_call(SEQUENCES_PER_ROUND, kestrova::bench::seconds_of([&] {
                                    for (int i = 0; i < SEQUENCES_PER_ROUND; ++i)
                                        input_floor(bare, x, y);
                                }));
            },
            [&] {
                return per_call(SEQUENCES_PER_ROUND, kestrova::bench::seconds_of([&] {
                                    for (int i = 0; i < SEQUENCES_PER_ROUND; ++i)
                                        step_sequence(*tab);
                                }));
            },
            ROUNDS, 1.05);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench failed: %s\n", error.what());
        return 1;
    }
}
