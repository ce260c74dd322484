#include "ui/logic/catalog_settings.h"

#include <string_view>

#include "core/text.h"
#include "invoice/decimal_display.h"
#include "ui/logic/account_forms.h"
#include "ui/logic/shown_text.h"

namespace kestrova::ui {

namespace {

template <typename Record>
bool has_name(const std::vector<Record>& records, const std::string& name) {
    for (const Record& record : records) {
        if (record.name == name) return true;
    }
    return false;
}

// The id of the last record with that name, empty when none has it.
template <typename Record>
std::string id_of_name(const std::vector<Record>& records, const std::string& name) {
    std::string id;
    for (const Record& record : records) {
        if (record.name == name) id = record.id;
    }
    return id;
}

template <typename Record>
std::string chosen_name(const std::string& wanted, const std::vector<Record>& records) {
    if (has_name(records, wanted)) return wanted;
    return records.empty() ? std::string() : records.front().name;
}

std::string display_or(std::string shown, const char* fallback) {
    return shown.empty() ? std::string(fallback) : shown;
}

}  // namespace

std::vector<std::string> product_table_row(const model::Product& product) {
    return {product.name,
            product.search_keyword,
            product.spec,
            product.unit,
            invoice::format_quantity_display(product.default_quantity),
            invoice::format_decimal_display(product.default_unit_price),
            yes_no(product.allow_quantity_edit),
            yes_no(product.allow_price_edit)};
}

ProductForm product_form_of(const std::optional<model::Product>& existing) {
    if (!existing) return {"", "", "", model::DEFAULT_UNIT, "1", "0", true, true};
    return {existing->name,
            existing->search_keyword,
            existing->spec,
            existing->unit.empty() ? std::string(model::DEFAULT_UNIT) : existing->unit,
            display_or(invoice::format_quantity_display(existing->default_quantity), "1"),
            display_or(invoice::format_decimal_display(existing->default_unit_price), "0"),
            existing->allow_quantity_edit,
            existing->allow_price_edit};
}

model::Product build_product_payload(const ProductForm& form,
                                     const std::optional<model::Product>& existing) {
    model::Product payload;
    payload.id = existing ? existing->id : std::string();
    payload.name = core::trim(form.name);
    payload.search_keyword = core::trim(form.search_keyword);
    payload.spec = core::trim(form.spec);
    payload.unit = core::trim(form.unit);
    payload.default_quantity = core::trim(form.default_quantity);
    payload.default_unit_price = core::trim(form.default_unit_price);
    payload.allow_quantity_edit = form.allow_quantity_edit;
    payload.allow_price_edit = form.allow_price_edit;
    payload.allow_amount_edit = existing ? existing->allow_amount_edit : true;
    if (payload.name.empty()) throw ValidationError("商品名称不能为空");
    if (payload.search_keyword.empty()) throw ValidationError("税局完整项目名称不能为空");
    return payload;
}

std::string product_catalog_notice(const std::vector<model::Product>& products) {
    if (products.empty()) {
        return "还没有商品：自动开票要按商品的税局完整项目名称在税局选择商品，"
               "请先“新增商品”或“从服务器同步商品”。";
    }
    std::string unnamed;
    for (const model::Product& product : products) {
        if (!core::trim(product.search_keyword).empty()) continue;
        unnamed += (unnamed.empty() ? "" : "、") + ("「" + elided_text(product.name) + "」");
    }
    if (unnamed.empty()) return {};
    return "以下商品缺少税局完整项目名称，请编辑补全：" + unnamed;
}

std::string product_delete_question(const std::string& name) {
    return "确认删除商品「" + elided_text(name) + "」？";
}

std::vector<std::string> qrcode_table_row(const model::QrCode& qrcode) {
    return {qrcode.name, qrcode.invoice_subject_name, qrcode.default_product_name,
            qrcode.allow_buyer_email_blank ? "允许" : "必须填写", qrcode.scan_url};
}

std::optional<Refusal> qrcode_dialog_refusal(const std::vector<model::InvoiceSubject>& subjects,
                                             const std::vector<model::Product>& products) {
    if (subjects.empty()) return Refusal{"缺少主体", "请先同步或新增开票主体"};
    if (products.empty()) return Refusal{"缺少商品", "请先同步或新增商品"};
    return std::nullopt;
}

QrCodeForm qrcode_form_of(const std::optional<model::QrCode>& existing,
                          const std::vector<model::InvoiceSubject>& subjects,
                          const std::vector<model::Product>& products) {
    QrCodeForm form;
    if (existing) {
        form.name = existing->name;
        form.allow_buyer_email_blank = existing->allow_buyer_email_blank;
    }
    form.subject_name =
        chosen_name(existing ? existing->invoice_subject_name : std::string(), subjects);
    form.product_name =
        chosen_name(existing ? existing->default_product_name : std::string(), products);
    return form;
}

model::QrCode build_qrcode_payload(const QrCodeForm& form,
                                   const std::optional<model::QrCode>& existing,
                                   const std::vector<model::InvoiceSubject>& subjects,
                                   const std::vector<model::Product>& products) {
    model::QrCode payload;
    payload.id = existing ? existing->id : std::string();
    payload.name = core::trim(form.name);
    if (payload.name.empty()) throw ValidationError("二维码名称不能为空");
    payload.invoice_subject_id = id_of_name(subjects, form.subject_name);
    payload.invoice_subject_name = form.subject_name;
    payload.default_product_id = id_of_name(products, form.product_name);
    payload.default_product_name = form.product_name;
    payload.allow_buyer_email_blank = form.allow_buyer_email_blank;
    return payload;
}

std::string qrcode_delete_prompt(const std::string& name) {
    return "删除「" + elided_text(name) + "」不可恢复。\n请输入“确认”后继续：";
}

std::string qrcode_png_file_name(const std::string& name) {
    static constexpr std::string_view UNFIT = "/\\:*?\"<>|";
    std::string file_name;
    for (const char c : name) {
        const bool control = static_cast<unsigned char>(c) < 0x20;
        file_name += control || UNFIT.find(c) != std::string_view::npos ? '_' : c;
    }
    // A name of dots alone would name a folder.
    if (file_name.find_first_not_of('.') == std::string::npos) file_name = "二维码" + file_name;
    return file_name + ".png";
}

bool looks_like_png(const std::string& bytes) {
    static constexpr std::string_view SIGNATURE = "\x89PNG\r\n\x1a\n";
    return bytes.size() > SIGNATURE.size() && std::string_view(bytes).substr(0, 8) == SIGNATURE;
}

}  // namespace kestrova::ui
