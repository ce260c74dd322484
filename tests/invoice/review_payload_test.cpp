#include "invoice/review_payload.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "line_builder.h"

namespace kestrova::invoice {
namespace {

model::InvoiceRequest as_request(const nlohmann::json& sent) {
    return sent.get<model::InvoiceRequest>();
}

// The request of the examples: 测试公司, total 120.00, lines A (2 x 50.00 = 100.00) and
// B (1 x 20.00 = 20.00).
class ReviewPayloadTest : public testing::Test {
  protected:
    nlohmann::json request = nlohmann::json::parse(R"({
        "id": "req-1",
        "buyer": {"name": "测试公司", "tax_id": "91310000MA1FL0000X", "email": "buyer@example.com",
                  "phone": "13800000000"},
        "total_amount": "120.00",
        "note": "原备注",
        "items": [
            {"product_id": "p-a", "product_name": "服务A", "search_keyword": "*服务*A", "spec": "",
             "unit": "项", "quantity": "2", "unit_price": "50.00", "amount": "100.00"},
            {"product_id": "p-b", "product_name": "服务B", "search_keyword": "*服务*B", "spec": "",
             "unit": "次", "quantity": "1", "unit_price": "20.00", "amount": "20.00"}
        ],
        "invoice_subject": {"id": "subject-a", "name": "销方"},
        "created_at": "2026-07-28T09:32:04+00:00"
    })");

    model::InvoiceRequest record() const { return as_request(request); }

    InvoiceLine request_line(std::size_t index) const {
        return request["items"][index].get<InvoiceLine>();
    }
};

TEST_F(ReviewPayloadTest, OverridesAndEditedLines) {
    InvoiceLine a = request_line(0);
    a.product_name = "服务A改";
    a.unit_price = "50.50";
    a.amount = "101.00";
    InvoiceLine b = request_line(1);
    b.amount = "";
    ReviewOverrides overrides{.buyer_name = " 新公司 ",
                              .buyer_tax_id = "NEWTAX",
                              .buyer_email = "new@example.com",
                              .buyer_phone = "13900000000",
                              .total_amount = "121.00",
                              .note = "新备注",
                              .items = std::vector<InvoiceLine>{a, b}};

    const ReviewPayload payload = build_review_payload(record(), overrides);

    EXPECT_EQ(payload.buyer_name, "新公司");
    EXPECT_EQ(payload.buyer_tax_id, "NEWTAX");
    EXPECT_EQ(payload.buyer_email, "new@example.com");
    EXPECT_EQ(payload.buyer_phone, "13900000000");
    EXPECT_EQ(payload.note, "新备注");
    EXPECT_EQ(payload.total_amount, "121");
    ASSERT_TRUE(payload.items.has_value());
    ASSERT_EQ(payload.items->size(), 2u);
    EXPECT_EQ((*payload.items)[0].product_id, "p-a");
    EXPECT_EQ((*payload.items)[0].search_keyword, "*服务*A");
    EXPECT_EQ((*payload.items)[0].product_name, "服务A改");
    EXPECT_EQ((*payload.items)[0].unit_price, "50.5");
    EXPECT_EQ((*payload.items)[0].amount, "101");
    EXPECT_EQ((*payload.items)[1].amount, "20");
    EXPECT_EQ((*payload.items)[1].unit, "次");
    EXPECT_FALSE(payload.request_id.has_value());
}

TEST_F(ReviewPayloadTest, EmptyOverrideReplacesTheRequestValue) {
    const ReviewPayload payload =
        build_review_payload(record(), ReviewOverrides{.buyer_email = "", .note = "  "});
    EXPECT_EQ(payload.buyer_email, "");
    EXPECT_EQ(payload.note, "");
    EXPECT_EQ(payload.buyer_name, "测试公司");
}

struct EditedTotalCase {
    std::vector<InvoiceLine> lines;
    const char* total;
    const char* expected_total;
    std::vector<LineAmounts> expected_lines;
};

TEST_F(ReviewPayloadTest, TotalFollowsTheEditedLines) {
    const std::vector<EditedTotalCase> cases = {
        // Two lines: the passed total is ignored.
        {{named_line("A", "3", "40.00", ""), named_line("B", "1", "30.00", "")},
         "999.00",
         "150",
         {{"3", "40", "120"}, {"1", "30", "30"}}},
        // One line: its amount becomes the total.
        {{named_line("A", "2", "50.00", "100.00")}, "160.00", "160", {{"2", "80", "160"}}},
        {{named_line("A", "3", "0", "100.00")}, "100.00", "100", {{"3", "33.333333", "100"}}},
        {{named_line("A", "160", "0.32", "51.20")},
         "51.85",
         "51.85",
         {{"160", "0.324063", "51.85"}}},
        // Unnamed lines are dropped before the rule counts lines.
        {{named_line("A", "2", "50", ""), named_line(" ", "1", "1", "")},
         "90",
         "90",
         {{"2", "45", "90"}}},
    };
    for (const EditedTotalCase& c : cases) {
        const ReviewPayload payload = build_review_payload(
            record(), ReviewOverrides{.total_amount = c.total, .items = c.lines});
        EXPECT_EQ(payload.total_amount, c.expected_total) << c.total;
        ASSERT_EQ(payload.items->size(), c.expected_lines.size()) << c.total;
        for (std::size_t i = 0; i < c.expected_lines.size(); ++i) {
            const InvoiceLine& line = (*payload.items)[i];
            EXPECT_EQ((LineAmounts{line.quantity, line.unit_price, line.amount}),
                      c.expected_lines[i])
                << c.total << " line " << i;
        }
    }
}

TEST_F(ReviewPayloadTest, WithoutEditsTheServiceStringsStay) {
    request["total_amount"] = "88.00";
    request["items"] = nlohmann::json::parse(R"([
        {"product_name": " 服务A ", "quantity": "1.0000", "unit_price": "88.00", "amount": ""},
        "not a line"
    ])");
    const ReviewPayload payload = build_review_payload(record());
    EXPECT_EQ(payload.total_amount, "88.00");
    ASSERT_EQ(payload.items->size(), 1u);
    const InvoiceLine& line = (*payload.items)[0];
    EXPECT_EQ(line.product_name, "服务A");
    EXPECT_EQ(line.quantity, "1.0000");
    EXPECT_EQ(line.unit_price, "88.00");
    EXPECT_EQ(line.amount, "88.00");  // the empty amount of the only line takes the total
    EXPECT_EQ(line.unit, "项");
    EXPECT_EQ(line.product_id, "");
}

struct UneditedAmountCase {
    const char* what;
    const char* total;
    const char* lines;  // the request's items
    std::vector<std::string> amounts;
    const char* refusal = "";  // part of the ReviewPayloadError text, when the approval is refused
};

// The total stands for the whole request: only a request of one line takes it as the amount of
// that line; the empty amounts of several lines come from quantity x unit price.
TEST_F(ReviewPayloadTest, EmptyAmountsOfUneditedLines) {
    const UneditedAmountCase cases[] = {
        {"two lines priced",
         "150",
         R"([{"product_name": "A", "quantity": "3", "unit_price": "40.00"},
             {"product_name": "B", "quantity": "", "unit_price": "30", "amount": " "}])",
         {"120", "30"}},
        {"an amount given stays as sent",
         "150.00",
         R"([{"product_name": "A", "quantity": "2", "unit_price": "0", "amount": "120.00"},
             {"product_name": "B", "quantity": "3", "unit_price": "0.835", "amount": ""}])",
         {"120.00", "2.5"}},
        {"one line without a total",
         "",
         R"([{"product_name": "A", "quantity": "2", "unit_price": "10", "amount": ""}])",
         {"20"}},
        {"a line without a price among several",
         "150",
         R"([{"product_name": "A", "quantity": "3", "unit_price": "40", "amount": ""},
             {"product_name": "服务B", "quantity": "1", "unit_price": "", "amount": ""}])",
         {},
         "第2行商品「服务B」没有金额"},
        {"one line with neither total nor price",
         "",
         R"([{"product_name": "", "quantity": "1", "unit_price": "0", "amount": ""}])",
         {},
         "第1行商品没有金额"},
    };
    for (const UneditedAmountCase& c : cases) {
        SCOPED_TRACE(c.what);
        request["total_amount"] = c.total;
        request["items"] = nlohmann::json::parse(c.lines);
        if (*c.refusal != '\0') {
            try {
                build_review_payload(record());
                ADD_FAILURE() << "approved";
            } catch (const ReviewPayloadError& error) {
                EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos)
                    << error.what();
            }
            continue;
        }
        const ReviewPayload payload = build_review_payload(record());
        std::vector<std::string> amounts;
        for (const InvoiceLine& line : *payload.items) amounts.push_back(line.amount);
        EXPECT_EQ(amounts, c.amounts);
        EXPECT_EQ(payload.total_amount, c.total);
    }
    const nlohmann::json defaults = nlohmann::json::parse(
        R"({"product_name": "", "unit": "", "quantity": "", "unit_price": "", "amount": "5.50"})");
    request["items"] = nlohmann::json::array({defaults, defaults});
    const ReviewPayload payload = build_review_payload(record());
    const InvoiceLine& line = (*payload.items)[1];
    EXPECT_EQ((std::vector<std::string>{line.unit, line.quantity, line.unit_price, line.amount}),
              (std::vector<std::string>{"项", "1", "0", "5.50"}));
}

TEST_F(ReviewPayloadTest, MalformedRequestsGiveEmptyValues) {
    for (const char* text : {R"({"id": "x", "buyer": "oops", "items": {"a": 1}})", "[]", "null"}) {
        const ReviewPayload payload = build_review_payload(as_request(nlohmann::json::parse(text)));
        EXPECT_EQ(payload.buyer_name, "") << text;
        EXPECT_EQ(payload.total_amount, "") << text;
        EXPECT_EQ(payload.items, std::vector<InvoiceLine>{}) << text;
    }
}

TEST_F(ReviewPayloadTest, JsonFormKeepsOnlyPresentKeys) {
    ReviewPayload payload = build_review_payload(record());
    payload.request_id = "req-1";
    const nlohmann::json json = payload;
    EXPECT_EQ(json["buyer_name"], "测试公司");
    EXPECT_EQ(json["items"][1]["unit_price"], "20.00");
    EXPECT_EQ(json["request_id"], "req-1");
    EXPECT_FALSE(json.contains("local_operation_id"));
    EXPECT_EQ(json.get<ReviewPayload>(), payload);

    const auto partial = nlohmann::json::parse(R"({"buyer_name": "A", "total_amount": 120,
                                                   "items": "not a list"})")
                             .get<ReviewPayload>();
    EXPECT_EQ(partial.buyer_name, "A");
    EXPECT_EQ(partial.total_amount, "120");
    EXPECT_FALSE(partial.note.has_value());
    EXPECT_FALSE(partial.items.has_value());
}

TEST_F(ReviewPayloadTest, ApplyingChangesACopyOnly) {
    const nlohmann::json original = request;
    ReviewPayload payload;
    payload.buyer_name = "新公司";
    payload.total_amount = "121";
    payload.items = std::vector<InvoiceLine>{named_line("服务C", "1", "121", "121")};

    const model::InvoiceRequest base = record();
    const nlohmann::json applied = apply_review_payload_to_request(base, payload);

    EXPECT_EQ(nlohmann::json(base), original);
    EXPECT_EQ(applied["buyer"]["name"], "新公司");
    EXPECT_EQ(applied["buyer"]["email"], "buyer@example.com");  // absent key: kept
    EXPECT_EQ(applied["note"], "原备注");
    EXPECT_EQ(applied["total_amount"], "121");
    ASSERT_EQ(applied["items"].size(), 1u);
    EXPECT_EQ(applied["items"][0]["product_name"], "服务C");
    EXPECT_EQ(applied["invoice_subject"]["id"], "subject-a");  // other keys pass through

    request["buyer"] = "not a record";
    EXPECT_EQ(nlohmann::json(apply_review_payload_to_request(record(), ReviewPayload{})), request);
    const nlohmann::json repaired =
        apply_review_payload_to_request(record(), ReviewPayload{.buyer_name = "新公司"});
    EXPECT_EQ(repaired["buyer"], (nlohmann::json{{"name", "新公司"}}));
    EXPECT_EQ(repaired["items"], original["items"]);
}

TEST_F(ReviewPayloadTest, SavedRequestMatchesPayload) {
    const ReviewPayload payload = build_review_payload(record());
    const auto answer = [&](auto change) {
        nlohmann::json saved = request;
        change(saved);
        return request_matches_review_payload(as_request(saved), payload);
    };
    EXPECT_TRUE(answer([](nlohmann::json&) {}));
    EXPECT_TRUE(answer([](nlohmann::json& s) { s["total_amount"] = "120"; }));
    EXPECT_TRUE(answer([](nlohmann::json& s) { s["total_amount"] = 120; }));
    EXPECT_TRUE(answer([](nlohmann::json& s) { s["items"][0]["product_name"] = "标准服务A"; }));
    EXPECT_TRUE(answer([](nlohmann::json& s) { s["items"][0]["unit"] = "次"; }));
    EXPECT_TRUE(answer([](nlohmann::json& s) { s["items"][1]["unit_price"] = "2E+1"; }));
    EXPECT_TRUE(answer([](nlohmann::json& s) { s["buyer"]["name"] = " 测试公司 "; }));
    EXPECT_FALSE(answer([](nlohmann::json& s) { s["total_amount"] = "88.00"; }));
    EXPECT_FALSE(answer([](nlohmann::json& s) { s["total_amount"] = ""; }));
    EXPECT_FALSE(answer([](nlohmann::json& s) { s["items"].erase(1); }));
    EXPECT_FALSE(answer([](nlohmann::json& s) { s["items"][0]["quantity"] = "3"; }));
    EXPECT_FALSE(answer([](nlohmann::json& s) { s["items"][1]["amount"] = "20.01"; }));
    EXPECT_FALSE(answer([](nlohmann::json& s) { s["buyer"]["email"] = "other@example.com"; }));
    EXPECT_FALSE(answer([](nlohmann::json& s) { s["buyer"] = "not a record"; }));
    EXPECT_FALSE(answer([](nlohmann::json& s) { s["note"] = "别的备注"; }));
    // Buyer fields compare as text even when they look like numbers.
    EXPECT_FALSE(answer([](nlohmann::json& s) { s["buyer"]["phone"] = "1.38E+10"; }));
}

TEST_F(ReviewPayloadTest, AbsentPayloadKeysAreNotCompared) {
    ReviewPayload payload = build_review_payload(record());
    payload.note.reset();
    payload.items.reset();
    nlohmann::json saved = request;
    saved["note"] = "服务端备注";
    saved["items"] = nlohmann::json::array();
    EXPECT_TRUE(request_matches_review_payload(as_request(saved), payload));
}

TEST_F(ReviewPayloadTest, TextThatIsNoNumberComparesAsText) {
    ReviewPayload payload = build_review_payload(record());
    payload.total_amount = "待定";
    nlohmann::json saved = request;
    saved["total_amount"] = " 待定 ";
    EXPECT_TRUE(request_matches_review_payload(as_request(saved), payload));
    saved["total_amount"] = "NaN";
    payload.total_amount = "nan";
    EXPECT_FALSE(request_matches_review_payload(as_request(saved), payload));
}

}  // namespace
}  // namespace kestrova::invoice
