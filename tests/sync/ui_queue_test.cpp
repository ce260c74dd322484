#include "sync/ui_queue.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kestrova::sync {
namespace {

TEST(UiQueueTest, DrainsInPostingOrderAndEmpties) {
    UiQueue queue;
    queue.post(UiMessageKind::error, std::string("第一"));
    queue.post(UiMessageKind::sidebar_announcements_synced, std::int64_t{3});
    queue.post(UiMessageKind::support_contact_synced);
    const auto messages = queue.take_all();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].kind, UiMessageKind::error);
    EXPECT_EQ(payload_text(messages[0].payload), "第一");
    EXPECT_EQ(payload_text(messages[1].payload), "3");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(messages[2].payload));
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(queue.take_all().empty());
}

TEST(UiQueueTest, ManyProducersLoseNothingAndKeepEachProducersOrder) {
    UiQueue queue;
    constexpr int PRODUCERS = 4;
    constexpr int EACH = 2000;
    std::vector<UiMessage> drained;
    {
        std::vector<std::jthread> producers;
        for (int p = 0; p < PRODUCERS; ++p) {
            producers.emplace_back([&queue, p] {
                for (int i = 0; i < EACH; ++i) {
                    queue.post(UiMessageKind::task_synced,
                               UiRecord{{"p", std::to_string(p)}, {"i", std::to_string(i)}});
                }
            });
        }
        // The consumer drains while producers are still posting.
        while (drained.size() < static_cast<std::size_t>(PRODUCERS * EACH)) {
            for (auto& message : queue.take_all()) {
                drained.push_back(std::move(message));
            }
        }
    }
    std::vector<int> next(PRODUCERS, 0);
    for (const auto& message : drained) {
        const auto& record = std::get<UiRecord>(message.payload);
        const int p = std::stoi(record.at("p"));
        EXPECT_EQ(std::stoi(record.at("i")), next[static_cast<std::size_t>(p)]++);
    }
    for (int count : next) {
        EXPECT_EQ(count, EACH);
    }
}

TEST(UiQueueTest, KindNamesRoundTripAndUnknownNamesAreNoKind) {
    for (const char* name : {"refreshed_full", "sidebar_announcements_synced", "password_changed",
                             "update_check_finished", "error"}) {
        const auto kind = kind_from_name(name);
        ASSERT_TRUE(kind.has_value()) << name;
        EXPECT_EQ(kind_name(*kind), name);
    }
    EXPECT_FALSE(kind_from_name("no_such_kind").has_value());
    EXPECT_FALSE(kind_from_name("").has_value());
}

}  // namespace
}  // namespace kestrova::sync
