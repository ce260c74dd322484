#include "sync/ui_message_router.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrova::sync {
namespace {

using Kind = UiMessageKind;

TEST(UiMessageRouter, EachReceiverGetsOnlyItsKindsInSubscriptionOrder) {
    UiMessageRouter router;
    std::vector<std::string> calls;
    const auto record = [&calls](const char* who) {
        return [&calls, who](const UiMessage& message) {
            calls.push_back(std::string(who) + ":" + std::string(kind_name(message.kind)));
        };
    };
    const UiSubscription tasks =
        router.subscribe({Kind::task_new, Kind::task_synced}, record("tasks"));
    const UiSubscription review =
        router.subscribe({Kind::synced, Kind::task_new}, record("review"));
    for (const Kind kind : {Kind::task_new, Kind::synced, Kind::error, Kind::task_synced}) {
        router.dispatch({kind});
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"tasks:task_new", "review:task_new", "review:synced",
                                               "tasks:task_synced"}));
}

TEST(UiMessageRouter, ADroppedSubscriptionEndsDeliveryEvenDuringADispatch) {
    UiMessageRouter router;
    int first_calls = 0;
    int second_calls = 0;
    std::optional<UiSubscription> second;
    // The first receiver's effect destroys the second (a logout taking a section with it).
    const UiSubscription first = router.subscribe({Kind::password_changed}, [&](const UiMessage&) {
        ++first_calls;
        second.reset();
    });
    second = router.subscribe({Kind::password_changed}, [&](const UiMessage&) { ++second_calls; });
    router.dispatch({Kind::password_changed});
    router.dispatch({Kind::password_changed});
    EXPECT_EQ(first_calls, 2);
    EXPECT_EQ(second_calls, 0);

    // A moved subscription keeps the delivery; the moved-from one ends nothing when dropped.
    int moved_calls = 0;
    UiSubscription original =
        router.subscribe({Kind::toast}, [&](const UiMessage&) { ++moved_calls; });
    UiSubscription moved = std::move(original);
    { UiSubscription gone = std::move(original); }
    router.dispatch({Kind::toast});
    EXPECT_EQ(moved_calls, 1);
    moved = UiSubscription();
    router.dispatch({Kind::toast});
    EXPECT_EQ(moved_calls, 1);
}

TEST(UiMessageRouter, ASubscriptionMayOutliveItsRouter) {
    std::optional<UiMessageRouter> router(std::in_place);
    UiSubscription subscription = router->subscribe({Kind::error}, [](const UiMessage&) {});
    router.reset();
    subscription = UiSubscription();  // nothing to release, nothing touched
    SUCCEED();
}

}  // namespace
}  // namespace kestrova::sync
