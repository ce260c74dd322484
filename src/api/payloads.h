#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/email_config.h"
#include "model/invoice_line.h"
#include "model/invoice_subject.h"
#include "model/product.h"
#include "model/qr_code.h"
#include "model/task_edit.h"

// What the client sends: the bodies of the service's write operations. Each to_json writes the
// members in the order the service documents them; decimals are strings, flags booleans.
namespace kestrova::api {

struct RegistrationForm {
    std::string username{};
    std::string password{};
    std::string password_confirm{};
    std::string phone{};
    std::string email{};
};

struct LoginForm {
    std::string username{};
    std::string password{};
    std::string device_name{};
    std::string device_uid{};
    std::string version{};
};

struct PasswordResetConfirmation {
    std::string email{};
    std::string code{};
    std::string new_password{};
    std::string new_password_confirm{};
};

struct ResultLogEntry {
    std::string level{};
    std::string message{};
};

struct ManualTaskDraft {
    std::string invoice_subject_id{};
    std::string default_product_id{};
    std::string buyer_name{};
    std::string buyer_tax_id{};
    std::string buyer_email{};
    std::string total_amount{};
    std::vector<model::InvoiceLine> items{};
    std::string source{};  // "client_ai" or "client_manual"
    std::string note{};
    std::string ai_log_id{};  // sent only when not empty
};

struct UploadRequest {
    std::string task_id{};
    std::string file_name{};
    std::int64_t file_size = 0;
    std::string sha256;  // lower-case hex
    std::string reservation_id{};
};

void to_json(nlohmann::ordered_json& j, const RegistrationForm& value);
void to_json(nlohmann::ordered_json& j, const LoginForm& value);
void to_json(nlohmann::ordered_json& j, const PasswordResetConfirmation& value);
void to_json(nlohmann::ordered_json& j, const ResultLogEntry& value);
void to_json(nlohmann::ordered_json& j, const ManualTaskDraft& value);
void to_json(nlohmann::ordered_json& j, const UploadRequest& value);

// The bodies of the saves of the service's records: their editable members in the service's
// order, then `public_id` when the record has an id (an edit). The e-mail configuration's body
// has no password member at all.
nlohmann::ordered_json subject_save_body(const model::InvoiceSubject& subject);
nlohmann::ordered_json product_save_body(const model::Product& product);
nlohmann::ordered_json qrcode_save_body(const model::QrCode& qrcode);
nlohmann::ordered_json email_config_save_body(const model::CloudEmailConfig& config);
// The task save: its six members in the service's order, an absent one as "" or [].
nlohmann::ordered_json task_save_body(const model::TaskEdit& edit);

}  // namespace kestrova::api
