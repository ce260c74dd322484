#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/records.h"
#include "model/invoice_line.h"
#include "model/product.h"
#include "model/qr_code.h"

// The rules of manual entry that need no widgets: lines made from products and from an AI
// result, the checks before saving, and the small texts of the section.
namespace kestrova::ui {

// The product's name with blanks removed.
std::string manual_entry_product_label(const model::Product& product);

// The default product of the first QR code bound to the subject that names one; else the first
// product's id; with no products, empty.
std::string manual_entry_default_product_for_subject(const std::string& subject_id,
                                                     const std::vector<model::QrCode>& qrcodes,
                                                     const std::vector<model::Product>& products);

// A line from the product: its default quantity (1 when empty), its default unit price when that
// is above 0 (the amount follows), else the given amount when above 0 (the price follows), else
// empty price and amount for the merchant to fill in.
model::InvoiceLine manual_entry_line_from_product(const model::Product& product,
                                                  std::string_view amount = "");

// Lines ready to send, with their total in display form, or the message of the first rule they
// break.
struct NormalizedEntryItems {
    std::vector<model::InvoiceLine> items;
    std::string total_amount;
    std::string error;  // empty when the lines may be saved
};

NormalizedEntryItems normalize_manual_entry_items(const std::vector<model::InvoiceLine>& lines);

// The lines' total in display form, "0.00" when there are none that count.
std::string manual_entry_total_text(const std::vector<model::InvoiceLine>& lines);

// The recognised record: a nested record under result, data, parsed or invoice (the first that is
// a record) laid over the outer one.
nlohmann::json flatten_ai_result(const nlohmann::json& result);

// The lines of a (flattened) AI result: one per record in its non-empty `items`, each the default
// product overlaid with the entry's own non-empty values; else one line from the default product
// with the result's total.
std::vector<model::InvoiceLine> manual_entry_items_from_ai_result(
    const nlohmann::json& result, const model::Product& default_product);

// The buyer fields an AI result fills in (empty ones leave the form as it is).
struct AiBuyerFields {
    std::string buyer_name;
    std::string buyer_tax_id;
    std::string buyer_email;
    std::string note;
};

AiBuyerFields ai_buyer_fields(const nlohmann::json& flattened_result);

// "AI识别剩余次数：{remaining} 次"; before any policy is known "AI识别剩余次数：-- 次".
std::string ai_quota_text(const std::optional<api::AiPolicy>& policy);

// The buyer-name search to start for the field's text: the trimmed text, or nothing when it has
// fewer than 2 characters.
std::optional<std::string> buyer_search_query(std::string_view field_text);

// Whether a buyer search answer still fits: its query is the latest one and the field still
// begins with it.
bool buyer_answer_is_current(std::string_view answered_query, std::string_view latest_query,
                             std::string_view field_text);

// The suggestion whose trimmed name is the field's trimmed text.
const api::BuyerSuggestion* chosen_buyer_suggestion(
    const std::vector<api::BuyerSuggestion>& suggestions, std::string_view field_text);

// The item editor: the amount shown while quantity or unit price change (quantity x unit price,
// "0" without a positive unit price).
std::string item_editor_amount(std::string_view quantity, std::string_view unit_price);

// The item editor's line on "保存": the product's id, label and search keyword, the trimmed
// specification and unit ("项" when empty), the three values recalculated with the unit price
// first.
model::InvoiceLine item_editor_line(const model::Product& product, std::string_view spec,
                                    std::string_view unit, std::string_view quantity,
                                    std::string_view unit_price, std::string_view amount);

}  // namespace kestrova::ui
