#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/invoice_subject.h"
#include "model/product.h"
#include "model/qr_code.h"
#include "ui/logic/settings_pages.h"

// The products and QR codes pages of the settings section: their tables, dialogs and payloads.
namespace kestrova::ui {

inline constexpr const char* PRODUCT_TABLE_KEY = "settings.products";
inline constexpr const char* QRCODE_TABLE_KEY = "settings.qrcodes";
inline constexpr int CATALOG_TABLE_ROWS = 16;

// The amount flag has no column: it is carried along unchanged.
inline constexpr TableColumn PRODUCT_TABLE_COLUMNS[] = {
    {"name", "商品名称", 190},
    {"search_keyword", "税局完整项目名称", 190},
    {"spec", "规格型号", 150},
    {"unit", "单位", 110},
    {"default_quantity", "默认数量", 110},
    {"default_unit_price", "默认单价", 110},
    {"allow_quantity_edit", "允许改数量", 110},
    {"allow_price_edit", "允许改单价", 110},
};

inline constexpr TableColumn QRCODE_TABLE_COLUMNS[] = {
    {"name", "二维码名称", 180},
    {"invoice_subject_name", "绑定开票主体", 220},
    {"default_product_name", "默认商品", 220},
    {"allow_buyer_email_blank", "邮箱留空", 110},
    {"scan_url", "扫码链接", 520},
};

// The check boxes of the product dialog (the amount flag has none).
struct ProductCheckOption {
    const char* key;
    const char* label;
};
inline constexpr ProductCheckOption product_edit_check_options[] = {
    {"allow_quantity_edit", "允许改数量"},
    {"allow_price_edit", "允许改单价"},
};

// The cells of a product's row; quantity and price in their display form (1.0000 shows as 1).
std::vector<std::string> product_table_row(const model::Product& product);

// What the product dialog holds, as typed.
struct ProductForm {
    std::string name;
    std::string search_keyword;
    std::string spec;
    std::string unit;
    std::string default_quantity;
    std::string default_unit_price;
    bool allow_quantity_edit = true;
    bool allow_price_edit = true;
};

// The initial values: the product's (quantity and price in display form), or for a new product
// unit "项", quantity 1, price 0 and both boxes ticked.
ProductForm product_form_of(const std::optional<model::Product>& existing);

// The record the product save sends: the texts trimmed (quantity and price as typed, the service
// checks them), the two flags of the boxes, the amount flag of the existing product (true for a
// new one) and its id. Throws ValidationError "商品名称不能为空" or "税局完整项目名称不能为空".
model::Product build_product_payload(const ProductForm& form,
                                     const std::optional<model::Product>& existing);

// What the products page tells the merchant is missing for auto-invoicing, empty when nothing is:
// no product at all (a task needs one to pick the site's catalogue entry), or the products
// without a 税局完整项目名称 (named, each cut short).
std::string product_catalog_notice(const std::vector<model::Product>& products);

// "确认删除商品「{name}」？"
std::string product_delete_question(const std::string& name);

// The cells of a QR code's row.
std::vector<std::string> qrcode_table_row(const model::QrCode& qrcode);

// Why the QR code dialog cannot open (title and text), or nothing when it can: it needs at least
// one cached subject and one cached product.
struct Refusal {
    std::string title;
    std::string text;
};
std::optional<Refusal> qrcode_dialog_refusal(const std::vector<model::InvoiceSubject>& subjects,
                                             const std::vector<model::Product>& products);

// What the QR code dialog holds: the name as typed and the chosen subject and product names.
struct QrCodeForm {
    std::string name;
    std::string subject_name;
    std::string product_name;
    bool allow_buyer_email_blank = false;
};

// The initial values: the code's subject and product when their names are among the cached ones,
// else the first cached subject and product; the box as the code has it (not ticked when new).
QrCodeForm qrcode_form_of(const std::optional<model::QrCode>& existing,
                          const std::vector<model::InvoiceSubject>& subjects,
                          const std::vector<model::Product>& products);

// The record the QR code save sends: the trimmed name, the ids of the chosen names (when two
// records share a name the later one wins), the box and the existing code's id. Throws
// ValidationError "二维码名称不能为空".
model::QrCode build_qrcode_payload(const QrCodeForm& form,
                                   const std::optional<model::QrCode>& existing,
                                   const std::vector<model::InvoiceSubject>& subjects,
                                   const std::vector<model::Product>& products);

// The prompt of "删除二维码", two lines.
std::string qrcode_delete_prompt(const std::string& name);

// "{name}.png" as the save dialog's initial name; characters that a file name cannot hold (path
// separators among them) become "_", so the name never leads into another folder.
std::string qrcode_png_file_name(const std::string& name);

// Whether the bytes start like a PNG image.
bool looks_like_png(const std::string& bytes);

}  // namespace kestrova::ui
