#include "ui/logic/subject_settings.h"

#include <algorithm>

#include "core/text.h"
#include "ui/logic/account_forms.h"
#include "ui/logic/shown_text.h"

namespace kestrova::ui {

int subject_table_visible_rows(std::size_t subject_count) {
    return static_cast<int>(std::clamp<std::size_t>(subject_count, 2, 6));
}

std::vector<std::string> subject_table_row(const model::InvoiceSubject& subject,
                                           const std::string& default_subject_id) {
    const bool is_default =
        subject.is_default || (!subject.id.empty() && subject.id == default_subject_id);
    return {yes_no(is_default),
            subject.name,
            subject.tax_id,
            subject.province,
            yes_no(subject.bank_info_preset),
            subject.bank_name,
            subject.bank_account,
            subject.contact_name,
            subject.contact_phone};
}

std::string subject_radio_label(const model::InvoiceSubject& subject) {
    return subject.name + "（" + subject.province + "）";
}

void merge_regions(RegionMap& regions, const std::vector<model::TaxRegion>& fetched) {
    for (const model::TaxRegion& region : fetched) {
        const std::string province = core::trim(region.province);
        const std::string tax_url = core::trim(region.tax_url);
        if (!province.empty() && !tax_url.empty()) regions[province] = tax_url;
    }
}

std::vector<std::string> province_choices(const RegionMap& regions) {
    // UTF-8 text in byte order is in code point order.
    std::vector<std::string> provinces;
    for (const auto& [province, tax_url] : regions) provinces.push_back(province);
    return provinces;
}

std::string region_tax_url(const RegionMap& regions, const std::string& province) {
    const auto found = regions.find(province);
    return found == regions.end() ? std::string() : found->second;
}

SubjectForm subject_form_of(const std::optional<model::InvoiceSubject>& existing) {
    if (!existing) return {};
    return {existing->name,          existing->province,        existing->bank_name,
            existing->bank_account,  existing->tax_id,          existing->contact_name,
            existing->contact_phone, existing->bank_info_preset};
}

model::InvoiceSubject build_subject_payload(const SubjectForm& form,
                                            const std::optional<model::InvoiceSubject>& existing) {
    model::InvoiceSubject payload;
    if (existing) payload.id = existing->id;
    payload.name = core::trim(form.name);
    payload.province = core::trim(form.province);
    payload.bank_name = core::trim(form.bank_name);
    payload.bank_account = core::trim(form.bank_account);
    payload.tax_id = core::trim(form.tax_id);
    payload.contact_name = core::trim(form.contact_name);
    payload.contact_phone = core::trim(form.contact_phone);
    payload.bank_info_preset = form.bank_info_preset;
    if (form.bank_info_preset && existing) {
        if (payload.bank_name.empty()) payload.bank_name = core::trim(existing->bank_name);
        if (payload.bank_account.empty()) payload.bank_account = core::trim(existing->bank_account);
    }

    struct Required {
        const char* label;
        const std::string& value;
        bool needed;
    };
    const Required required[] = {
        {"主体名称", payload.name, true},
        {"省份", payload.province, true},
        {"开户银行", payload.bank_name, !form.bank_info_preset},
        {"银行账号", payload.bank_account, !form.bank_info_preset},
    };
    for (const Required& field : required) {
        if (field.needed && field.value.empty()) {
            throw ValidationError(std::string(field.label) + "不能为空");
        }
    }
    return payload;
}

std::string subject_delete_prompt(const std::string& name) {
    return "删除「" + elided_text(name) +
           "」后，该主体对应的二维码也会同步删除。\n请输入“确认”后继续：";
}

}  // namespace kestrova::ui
