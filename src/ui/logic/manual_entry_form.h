#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/payloads.h"
#include "model/invoice_line.h"
#include "model/invoice_subject.h"
#include "model/product.h"
#include "model/qr_code.h"
#include "ui/logic/manual_entry_rules.h"

// The state of the manual entry form besides its text fields: the reference lists, the chosen
// subject and default product, the lines, and the AI job applied since the form was cleared. The
// section's widgets show it and forward the merchant's choices to it.
namespace kestrova::ui {

// One entry of a drop-down: what it shows and the record it stands for.
struct Choice {
    std::string label;
    std::string id;

    bool operator==(const Choice&) const = default;
};

// A warning box that refuses an action: title and text.
struct FormWarning {
    std::string title;
    std::string text;

    bool operator==(const FormWarning&) const = default;
};

// The text fields of the form as typed.
struct ManualEntryFields {
    std::string buyer_name{};
    std::string buyer_tax_id{};
    std::string buyer_email{};
    std::string note{};
};

class ManualEntryForm {
  public:
    // Replaces the lists and refreshes the choices: a subject (the default one, else the first)
    // and a default product (the subject's, else the first) are chosen when none is, and an empty
    // form starts with one line of the default product.
    void set_reference_data(std::vector<model::InvoiceSubject> subjects,
                            std::vector<model::Product> products,
                            std::vector<model::QrCode> qrcodes);

    // Subjects by their trimmed name, products by their label; for equal labels the later record
    // is the one chosen, shown where the first one was.
    std::vector<Choice> subject_choices() const;
    std::vector<Choice> product_choices() const;

    const std::string& subject_id() const { return subject_id_; }
    const std::string& default_product_id() const { return default_product_id_; }
    const std::vector<model::InvoiceLine>& lines() const { return lines_; }
    const model::Product* product(const std::string& id) const;
    const model::Product* default_product() const { return product(default_product_id_); }

    // The subject's default product (when it is one of the products; else the current one stays)
    // and one line of it.
    void choose_subject(const std::string& subject_id);
    // With at most one line, that line becomes one of the product.
    void choose_default_product(const std::string& product_id);

    // "添加商品行": a line of the default product.
    std::optional<FormWarning> add_line();
    // Index checks are the widgets' (a selected row); an index out of range changes nothing.
    void replace_line(std::size_t index, model::InvoiceLine line);
    void remove_line(std::size_t index);
    std::string total_text() const { return manual_entry_total_text(lines_); }

    // Applies a recognition result once: the same job a second time answers nothing. The lines
    // become those of the result with the default product; the answer carries the buyer fields
    // to fill in.
    std::optional<AiBuyerFields> apply_ai_result(const std::string& job_id,
                                                 const nlohmann::json& result);
    const std::string& applied_ai_job_id() const { return applied_ai_job_id_; }

    // "清空": forgets the AI job; the lines become one line of the default product (none without
    // one). Subject and default product stay chosen.
    void clear();

    // The task creation payload, or the first rule the form breaks (each a "资料不完整" warning).
    std::variant<api::ManualTaskDraft, FormWarning> task_draft(
        const ManualEntryFields& fields) const;

  private:
    void reset_lines();

    std::vector<model::InvoiceSubject> subjects_;
    std::vector<model::Product> products_;
    std::vector<model::QrCode> qrcodes_;
    std::string subject_id_;
    std::string default_product_id_;
    std::vector<model::InvoiceLine> lines_;
    std::string applied_ai_job_id_;
};

}  // namespace kestrova::ui
