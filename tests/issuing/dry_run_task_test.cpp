// Which task a dry run tries: the chosen one, else a sample of the default subject and product,
// with a clear refusal when either is missing.
#include "issuing/dry_run_session.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kestrova::issuing {
namespace {

model::InvoiceSubject subject(const std::string& id, const std::string& name, bool is_default) {
    model::InvoiceSubject made;
    made.id = id;
    made.name = name;
    made.is_default = is_default;
    made.bank_name = "中国银行芜湖分行";
    made.bank_account = "6216600000000001";
    return made;
}

model::Product product(const std::string& id, const std::string& name) {
    model::Product made;
    made.id = id;
    made.name = name;
    made.search_keyword = "*谷物*" + name;
    made.default_unit_price = "29.6";
    return made;
}

// An empty product_id makes a QR code that names no product, a case the sample has to step over.
model::QrCode qrcode(const std::string& id, const std::string& subject_id,
                     const std::string& product_id) {
    model::QrCode made;
    made.id = id;
    made.invoice_subject_id = subject_id;
    made.default_product_id = product_id;
    return made;
}

// GoogleTest builds a new fixture for each test, so a test may change the caches without affecting
// the others.
class DryRunTaskTest : public ::testing::Test {
  protected:
    // The caches are joined by id: a QR code ties a subject to a product. s-qinghe has two codes,
    // of which only the second names a product. The one code of s-bare points to p-removed, which
    // the product cache does not hold.
    void SetUp() override {
        store_.sync_subject_cache({subject("s-qinghe", "安徽青禾农产品有限公司", true),
                                   subject("s-qiming", "合肥启明信息技术有限公司", false),
                                   subject("s-bare", "无商品公司", false)});
        store_.sync_product_cache({product("p-rice", "大米"), product("p-tea", "茶叶")});
        store_.sync_qrcode_cache(
            {qrcode("q-none", "s-qinghe", ""), qrcode("q-rice", "s-qinghe", "p-rice"),
             qrcode("q-tea", "s-qiming", "p-tea"), qrcode("q-gone", "s-bare", "p-removed")});
    }

    // Must stay above store_: members are built in order and destroyed in reverse, so the
    // directory is there before the database opens and outlasts the store.
    test::TempDir dir_;
    store::ClientStore store_{dir_ / "client.db"};
};

TEST_F(DryRunTaskTest, TheSampleTakesTheFilteredOrDefaultSubjectAndItsQrCodesProduct) {
    const struct {
        const char* filter;
        const char* subject;
        const char* product;
    } cases[] = {
        {"", "安徽青禾农产品有限公司",
         "大米"},  // the default subject; the first QR code names none
        {"s-qiming", "合肥启明信息技术有限公司", "茶叶"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // An empty task id asks for a sample. With no filter the path is s-qinghe, past q-none to
        // q-rice, then p-rice, which is 大米. With "s-qiming" it is q-tea, then p-tea, although that
        // subject is not the default.
        const auto chosen = dry_run_task(store_, c.filter, "");
        // The result holds either a task or a refusal text. std::get throws on the wrong one, so
        // the kind is asserted first.
        ASSERT_TRUE(std::holds_alternative<model::InvoiceTask>(chosen));
        const auto& task = std::get<model::InvoiceTask>(chosen);
        EXPECT_EQ(task.invoice_subject_name, c.subject);
        // Guards the access to items[0] below.
        ASSERT_EQ(task.items.size(), 1U);
        EXPECT_EQ(task.items[0].product_name, c.product);
        EXPECT_EQ(task.task_id, taxsite::DRY_RUN_TASK_ID);
    }
}

TEST_F(DryRunTaskTest, RefusesWithTheMissingPieceNamed) {
    // s-bare is a known subject, so its refusal is about the product; s-unknown fails a step
    // earlier, at the subject. A chosen task id that is not in the store is refused and does not
    // fall back to a sample.
    const struct {
        const char* what;
        const char* filter;
        const char* task_id;
        const char* refusal;
    } cases[] = {
        {"a product the cache no longer has", "s-bare", "", DRY_RUN_NO_PRODUCT},
        {"a subject filter of an unknown subject", "s-unknown", "", DRY_RUN_NO_SUBJECT},
        {"a chosen task that is gone", "", "task-gone", DRY_RUN_NO_TASK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto chosen = dry_run_task(store_, c.filter, c.task_id);
        ASSERT_TRUE(std::holds_alternative<std::string>(chosen));
        EXPECT_EQ(std::get<std::string>(chosen), c.refusal);
    }
    // No default subject at all.
    store_.sync_subject_cache({subject("s-qinghe", "安徽青禾农产品有限公司", false)});
    // s-qinghe was the only default, so syncing it with the flag off leaves an empty filter with
    // nothing to choose.
    const auto chosen = dry_run_task(store_, "", "");
    ASSERT_TRUE(std::holds_alternative<std::string>(chosen));
    EXPECT_EQ(std::get<std::string>(chosen), DRY_RUN_NO_SUBJECT);
}

TEST_F(DryRunTaskTest, AChosenTaskIsTriedAsTheStoreHasIt) {
    model::InvoiceTask task;
    task.task_id = "task-1";
    task.invoice_subject_id = "s-qiming";
    task.invoice_subject_name = "合肥启明信息技术有限公司";
    task.buyer_name = "上海明远贸易有限公司";
    task.status = "failed";
    store_.upsert_invoice_task(task);
    // The filter names s-qinghe while the task belongs to s-qiming: a chosen task wins over the
    // filter. Its "failed" status neither blocks the dry run nor gets reset.
    const auto chosen = dry_run_task(store_, "s-qinghe", "task-1");
    ASSERT_TRUE(std::holds_alternative<model::InvoiceTask>(chosen));
    EXPECT_EQ(std::get<model::InvoiceTask>(chosen).buyer_name, "上海明远贸易有限公司");
    EXPECT_EQ(std::get<model::InvoiceTask>(chosen).status, "failed");
}

}  // namespace
}  // namespace kestrova::issuing
