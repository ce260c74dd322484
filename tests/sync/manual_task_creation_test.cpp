#include "sync/manual_task_creation.h"

#include "sync_fixture.h"

namespace kestrova::sync::testing {
namespace {

using nlohmann::json;

constexpr const char* CREATE_PATH = "/api/client/manual-entry/tasks/create/";
constexpr const char* PULL_PATH = "/api/client/tasks/pull/";

class ManualTaskCreationTest : public SyncFixture {
  protected:
    api::ManualTaskDraft draft(const std::string& amount = "100.00") const {
        return {.invoice_subject_id = subject_id,
                .default_product_id = product_id,
                .buyer_name = "合肥手动买方有限公司",
                .buyer_tax_id = "91340100MA2N0YYYYB",
                .buyer_email = "buyer@example.cn",
                .total_amount = amount,
                .items = {line_of(amount)},
                .source = "client_manual",
                .note = "三月服务费"};
    }

    // A client that gives up after a second: a held answer never comes within it.
    api::MerchantClientApi impatient_client() const {
        api::MerchantClientApi impatient = client();
        impatient.timeout = 1;
        return impatient;
    }

    std::size_t service_tasks() const { return service_account()["tasks"].size(); }

    void release_held() const { sandbox.control("POST", "faults/release", json::object()); }

    ManualTaskCreation creation;
};

TEST_F(ManualTaskCreationTest, ATaskCreatedWithoutAnAnswerIsAdoptedInsteadOfMadeAgain) {
    // The service makes the task and answers after the client has given up.
    add_fault({{"kind", "late"}, {"path", CREATE_PATH}, {"times", 1}});
    const model::InvoiceTask task = creation.create(impatient_client(), store, draft());
    release_held();
    EXPECT_FALSE(task.task_id.empty());
    EXPECT_EQ(service_tasks(), 1u);
    EXPECT_EQ(logged(CREATE_PATH).size(), 1u);
    ASSERT_TRUE(store.get_task(task.task_id).has_value());
    EXPECT_EQ(store.get_task(task.task_id)->total_amount, "100.00");
}

TEST_F(ManualTaskCreationTest, AnUnsettledSaveIsSettledByTheNextSaveOfTheSameDraft) {
    struct Case {
        const char* what;
        json fault;
        // Whether the service made the task before the answer was lost.
        bool made;
    };
    const Case cases[] = {
        {"answer lost after the task was made",
         {{"kind", "close"}, {"path", CREATE_PATH}, {"after", true}, {"times", 1}},
         true},
        {"connection lost before the service saw it",
         {{"kind", "close"}, {"path", CREATE_PATH}, {"times", 1}},
         false},
    };
    std::size_t tasks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A different draft each time: the first case's task must not be taken for the second.
        const api::ManualTaskDraft unsettled = draft(c.made ? "100.00" : "200.00");
        add_fault(c.fault);
        // Nor can the service be searched right after the loss.
        add_fault({{"kind", "html_error"}, {"path", PULL_PATH}, {"times", 1}});
        const auto creates = logged(CREATE_PATH).size();
        EXPECT_THROW(creation.create(client(), store, unsettled), api::MerchantClientApiError);
        EXPECT_EQ(service_tasks(), tasks + (c.made ? 1 : 0));

        const model::InvoiceTask task = creation.create(client(), store, unsettled);
        EXPECT_EQ(service_tasks(), ++tasks);
        EXPECT_EQ(logged(CREATE_PATH).size(), creates + (c.made ? 1 : 2));
        EXPECT_TRUE(store.get_task(task.task_id).has_value());
    }
}

TEST_F(ManualTaskCreationTest, DeliberateTwinsAndRefusalsAreNotTakenForLostAnswers) {
    // Two saves of the same draft that both succeed make two tasks: the merchant asked twice.
    const auto first = creation.create(client(), store, draft());
    const auto second = creation.create(client(), store, draft());
    EXPECT_NE(first.task_id, second.task_id);
    EXPECT_EQ(service_tasks(), 2u);

    // A refusal is an answer: nothing to look for, and the next save creates.
    add_fault({{"kind", "json_error"},
               {"path", CREATE_PATH},
               {"times", 1},
               {"json", {{"message", "开票主体已停用"}}}});
    const auto pulls = logged(PULL_PATH).size();
    EXPECT_THROW(creation.create(client(), store, draft()), api::MerchantClientApiError);
    EXPECT_EQ(logged(PULL_PATH).size(), pulls);

    // A lost answer after those two adopts only the task it made itself.
    add_fault({{"kind", "late"}, {"path", CREATE_PATH}, {"times", 1}});
    const auto third = creation.create(impatient_client(), store, draft());
    release_held();
    EXPECT_NE(third.task_id, first.task_id);
    EXPECT_NE(third.task_id, second.task_id);
    EXPECT_EQ(service_tasks(), 3u);
}

TEST(ManualTaskMatchTest, ATaskMatchesItsDraftByValueNotBySpelling) {
    api::ManualTaskDraft draft{.invoice_subject_id = "s1",
                               .buyer_name = "买方",
                               .total_amount = "100.00",
                               .items = {line_of("100.00")},
                               .note = "备注"};
    model::InvoiceTask task{.buyer_name = " 买方 ",
                            .total_amount = "100",
                            .invoice_subject_id = "s1",
                            .items = {line_of("100")},
                            .note = "备注"};
    EXPECT_TRUE(task_matches_draft(task, draft));
    struct Change {
        const char* what;
        void (*apply)(model::InvoiceTask&);
    };
    const Change changes[] = {
        {"subject", [](model::InvoiceTask& t) { t.invoice_subject_id = "s2"; }},
        {"buyer", [](model::InvoiceTask& t) { t.buyer_name = "别的买方"; }},
        {"tax id", [](model::InvoiceTask& t) { t.buyer_tax_id = "9134"; }},
        {"note", [](model::InvoiceTask& t) { t.note = ""; }},
        {"total", [](model::InvoiceTask& t) { t.total_amount = "100.01"; }},
        {"line amount", [](model::InvoiceTask& t) { t.items[0].amount = "99"; }},
        {"line count", [](model::InvoiceTask& t) { t.items.push_back(line_of("1")); }},
    };
    for (const Change& change : changes) {
        model::InvoiceTask changed = task;
        change.apply(changed);
        EXPECT_FALSE(task_matches_draft(changed, draft)) << change.what;
    }
}

}  // namespace
}  // namespace kestrova::sync::testing
