#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/invoice_subject.h"
#include "model/tax_region.h"
#include "ui/logic/settings_pages.h"

// The invoice subjects of the settings section: the table, the default choice, the subject dialog's
// payload and the province list it offers.
namespace kestrova::ui {

inline constexpr const char* SUBJECT_TABLE_KEY = "settings.subjects";
inline constexpr TableColumn SUBJECT_TABLE_COLUMNS[] = {
    {"is_default", "默认", 70},
    {"name", "主体名称", 220},
    {"tax_id", "税号", 180},
    {"province", "省份", 100},
    {"bank_info_preset", "预留银行", 90},
    {"bank_name", "开户银行", 200},
    {"bank_account", "银行账号", 190},
    {"contact_name", "联系人", 110},
    {"contact_phone", "电话", 130},
};

// As many rows as there are subjects, at least 2 and at most 6.
int subject_table_visible_rows(std::size_t subject_count);

// The cells of a subject's row, in column order. "默认" is "是" when the subject is flagged as
// default or is the one the setting names.
std::vector<std::string> subject_table_row(const model::InvoiceSubject& subject,
                                           const std::string& default_subject_id);

// "{name}（{province}）", the label of the subject's default-subject radio button.
std::string subject_radio_label(const model::InvoiceSubject& subject);

// Province → the address of its tax site. Filled from the cached regions and from every region
// fetch of this run; a later fetch overwrites an address.
using RegionMap = std::map<std::string, std::string>;
void merge_regions(RegionMap& regions, const std::vector<model::TaxRegion>& fetched);
// The provinces in sorted order.
std::vector<std::string> province_choices(const RegionMap& regions);
// The address of a province, empty when the map has none.
std::string region_tax_url(const RegionMap& regions, const std::string& province);

// What the subject dialog holds, as typed.
struct SubjectForm {
    std::string name;
    std::string province;
    std::string bank_name;
    std::string bank_account;
    std::string tax_id;
    std::string contact_name;
    std::string contact_phone;
    bool bank_info_preset = false;
};

// The dialog's initial values: the subject's, or empty for a new one.
SubjectForm subject_form_of(const std::optional<model::InvoiceSubject>& existing);

// The record the subject save sends: every text trimmed, the existing subject's id (so the save
// edits it). With the preset box ticked, an empty bank name or account takes the stored one, so
// ticking never erases stored bank data. Throws ValidationError "{label}不能为空" for the first
// empty required field: the name, the province and, without the preset box, bank name and account.
model::InvoiceSubject build_subject_payload(const SubjectForm& form,
                                            const std::optional<model::InvoiceSubject>& existing);

// The prompt of "删除开票主体", two lines.
std::string subject_delete_prompt(const std::string& name);

}  // namespace kestrova::ui
