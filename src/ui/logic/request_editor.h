#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoice/line_arithmetic.h"
#include "invoice/review_payload.h"
#include "model/invoice_request.h"

// The request editor's rules ("订单信息" and its "修改商品明细"), without widgets: the lines it
// opens with, the single-line total, the item editor's live recalculation, and the payload its
// "保存" and "保存并审核" send.
namespace kestrova::ui {

using invoice::InvoiceLine;

inline constexpr const char* REQUEST_EDITOR_KEY = "dialog.request_editor";
inline constexpr const char* ITEM_EDITOR_KEY = "dialog.review_item_editor";
inline constexpr const char* EDITOR_ITEMS_TABLE_KEY = "review.editor_items";
inline constexpr const char* EDITOR_SAVING_TEXT = "正在保存到服务器，请稍候。";

// The request's lines as the editor shows them: an empty unit made "项", each recalculated with
// unit-price precedence (so a line reads quantity x unit price); one empty line (1, 0, 0) for a
// request without lines.
std::vector<InvoiceLine> editor_opening_lines(const model::InvoiceRequest& request);

// The six visible cells of a line: product name, spec, unit, quantity, unit price, amount.
std::vector<std::string> editor_line_cells(const InvoiceLine& line);

// A change of "开票金额" while the editor has exactly one line: that line recalculated from its
// quantity and the new total (unit price = total / quantity, amount = total; 0 and 0 for a total
// that is no positive number). False, and nothing changed, for an empty total or other than one
// line.
bool apply_single_line_total(std::vector<InvoiceLine>& lines, std::string_view total);

// The total the item editor's "保存" writes into "开票金额": the sum of the named lines; nothing
// when no line has a product name.
std::optional<std::string> lines_total(const std::vector<InvoiceLine>& lines);

// The item editor's live recalculation: which of unit price and amount the merchant edited last
// decides; it starts with the unit price.
class ItemRecalculation {
  public:
    enum class Source { price, amount };

    // Quantity or unit price changed: when both are numbers above 0, the unit price leads and
    // the line's new values; nothing otherwise.
    std::optional<invoice::LineAmounts> quantity_or_price_changed(const InvoiceLine& line);
    // The amount changed: when it is a number above 0, the amount leads and the line's new
    // values; nothing otherwise.
    std::optional<invoice::LineAmounts> amount_changed(const InvoiceLine& line);

    // "按数量和单价计算金额" and "按金额反推单价".
    static invoice::LineAmounts by_price(const InvoiceLine& line);
    static invoice::LineAmounts by_amount(const InvoiceLine& line);
    // "保存": by what led last.
    invoice::LineAmounts by_source(const InvoiceLine& line) const;

    Source source() const { return source_; }

  private:
    Source source_ = Source::price;
};

// The quantity, unit price and amount written into the line.
void set_line_amounts(InvoiceLine& line, const invoice::LineAmounts& amounts);

// The editor's fields as typed.
struct RequestEditorForm {
    std::string buyer_name;
    std::string buyer_tax_id;
    std::string buyer_email;
    std::string buyer_phone;
    std::string total_amount;
    std::string note;
    std::vector<InvoiceLine> lines;
};

// The payload of "保存" and "保存并审核": the lines normalised together with the total (one named
// line takes the total, several make it their sum), the buyer fields and the trimmed note. Its
// total_amount goes back into "开票金额".
invoice::ReviewPayload editor_review_payload(const model::InvoiceRequest& request,
                                             const RequestEditorForm& form);

}  // namespace kestrova::ui
