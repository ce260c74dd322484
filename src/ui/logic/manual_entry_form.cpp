#include "ui/logic/manual_entry_form.h"

#include <algorithm>

#include "core/text.h"
#include "invoice/value_rules.h"

namespace kestrova::ui {
namespace {

constexpr const char* INCOMPLETE = "资料不完整";

// Labels in order of first appearance, each standing for the last record with that label.
template <typename Record, typename LabelOf>
std::vector<Choice> choices_of(const std::vector<Record>& records, LabelOf label_of) {
    std::vector<Choice> choices;
    for (const Record& record : records) {
        const std::string label = label_of(record);
        const auto existing = std::find_if(choices.begin(), choices.end(),
                                           [&](const Choice& c) { return c.label == label; });
        if (existing != choices.end()) {
            existing->id = record.id;
        } else {
            choices.push_back({label, record.id});
        }
    }
    return choices;
}

bool has_choice(const std::vector<Choice>& choices, const std::string& id) {
    return !id.empty() &&
           std::any_of(choices.begin(), choices.end(), [&](const Choice& c) { return c.id == id; });
}

}  // namespace

void ManualEntryForm::set_reference_data(std::vector<model::InvoiceSubject> subjects,
                                         std::vector<model::Product> products,
                                         std::vector<model::QrCode> qrcodes) {
    subjects_ = std::move(subjects);
    products_ = std::move(products);
    qrcodes_ = std::move(qrcodes);
    if (!has_choice(subject_choices(), subject_id_)) {
        const auto preferred = std::find_if(subjects_.begin(), subjects_.end(),
                                            [](const auto& s) { return s.is_default; });
        subject_id_ = preferred != subjects_.end() ? preferred->id
                      : subjects_.empty()          ? std::string()
                                                   : subjects_.front().id;
    }
    if (!has_choice(product_choices(), default_product_id_)) {
        default_product_id_ =
            manual_entry_default_product_for_subject(subject_id_, qrcodes_, products_);
        if (product(default_product_id_) == nullptr) {
            default_product_id_ = products_.empty() ? std::string() : products_.front().id;
        }
    }
    if (lines_.empty()) reset_lines();
}

std::vector<Choice> ManualEntryForm::subject_choices() const {
    return choices_of(subjects_, [](const model::InvoiceSubject& s) { return core::trim(s.name); });
}

std::vector<Choice> ManualEntryForm::product_choices() const {
    return choices_of(products_, manual_entry_product_label);
}

const model::Product* ManualEntryForm::product(const std::string& id) const {
    if (id.empty()) return nullptr;
    const auto found = std::find_if(products_.begin(), products_.end(),
                                    [&](const model::Product& p) { return p.id == id; });
    return found == products_.end() ? nullptr : &*found;
}

void ManualEntryForm::choose_subject(const std::string& subject_id) {
    subject_id_ = subject_id;
    const std::string bound =
        manual_entry_default_product_for_subject(subject_id_, qrcodes_, products_);
    if (product(bound) != nullptr) default_product_id_ = bound;
    reset_lines();
}

void ManualEntryForm::choose_default_product(const std::string& product_id) {
    default_product_id_ = product_id;
    if (lines_.size() <= 1) reset_lines();
}

std::optional<FormWarning> ManualEntryForm::add_line() {
    const model::Product* chosen = default_product();
    if (chosen == nullptr) return FormWarning{"缺少商品", "请先选择默认商品。"};
    lines_.push_back(manual_entry_line_from_product(*chosen));
    return std::nullopt;
}

void ManualEntryForm::replace_line(std::size_t index, model::InvoiceLine line) {
    if (index < lines_.size()) lines_[index] = std::move(line);
}

void ManualEntryForm::remove_line(std::size_t index) {
    if (index < lines_.size()) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::optional<AiBuyerFields> ManualEntryForm::apply_ai_result(const std::string& job_id,
                                                              const nlohmann::json& result) {
    if (job_id.empty() || job_id == applied_ai_job_id_) return std::nullopt;
    const model::Product* chosen = default_product();
    if (chosen == nullptr) return std::nullopt;
    const nlohmann::json flattened = flatten_ai_result(result);
    applied_ai_job_id_ = job_id;
    lines_ = manual_entry_items_from_ai_result(flattened, *chosen);
    return ai_buyer_fields(flattened);
}

void ManualEntryForm::clear() {
    applied_ai_job_id_.clear();
    reset_lines();
}

void ManualEntryForm::reset_lines() {
    lines_.clear();
    if (const model::Product* chosen = default_product())
        lines_.push_back(manual_entry_line_from_product(*chosen));
}

std::variant<api::ManualTaskDraft, FormWarning> ManualEntryForm::task_draft(
    const ManualEntryFields& fields) const {
    const std::string buyer_name = core::trim(fields.buyer_name);
    const std::string buyer_tax_id = core::trim(fields.buyer_tax_id);
    if (subject_id_.empty()) return FormWarning{INCOMPLETE, "请选择开票主体。"};
    if (default_product() == nullptr) return FormWarning{INCOMPLETE, "请选择默认商品。"};
    if (buyer_name.empty()) return FormWarning{INCOMPLETE, "请填写购方名称。"};
    if (buyer_tax_id.empty()) return FormWarning{INCOMPLETE, "请填写纳税人识别号。"};
    NormalizedEntryItems items = normalize_manual_entry_items(lines_);
    if (!items.error.empty()) return FormWarning{INCOMPLETE, items.error};
    for (const std::string& problem :
         {invoice::name_error(buyer_name, true, "购方名称"), invoice::tax_id_error(buyer_tax_id),
          invoice::email_error(fields.buyer_email), invoice::lines_error(lines_)}) {
        if (!problem.empty()) return FormWarning{INCOMPLETE, problem + "。"};
    }
    const bool from_ai = !applied_ai_job_id_.empty();
    return api::ManualTaskDraft{.invoice_subject_id = subject_id_,
                                .default_product_id = default_product_id_,
                                .buyer_name = buyer_name,
                                .buyer_tax_id = buyer_tax_id,
                                .buyer_email = core::trim(fields.buyer_email),
                                .total_amount = items.total_amount,
                                .items = std::move(items.items),
                                .source = from_ai ? "client_ai" : "client_manual",
                                .note = core::trim(fields.note),
                                .ai_log_id = from_ai ? applied_ai_job_id_ : std::string()};
}

}  // namespace kestrova::ui
