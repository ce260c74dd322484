#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/records.h"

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

// The reviewed content of a request that saving and approving send.
struct ReviewPayload {
    std::string buyer_name{};
    std::string buyer_tax_id{};
    std::string buyer_email{};
    std::string buyer_phone{};
    std::string total_amount{};
    std::string note{};
    std::vector<InvoiceLine> items{};
};

// An approval resent from the local queue: identifies itself so that the service creates no
// second task.
struct QueuedApproval {
    std::string local_operation_id{};
    std::int64_t attempts = 0;
};

struct TaskEdit {
    std::string buyer_name{};
    std::string buyer_tax_id{};
    std::string buyer_email{};
    std::string total_amount{};
    std::string note{};
    std::vector<InvoiceLine> items{};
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
    std::vector<InvoiceLine> items{};
    std::string source{};  // "client_ai" or "client_manual"
    std::string note{};
    std::string ai_log_id{};  // sent only when not empty
};

struct SubjectDraft {
    std::string name{};
    std::string province{};
    std::string bank_name{};
    std::string bank_account{};
    std::string tax_id{};
    std::string contact_name{};
    std::string contact_phone{};
    bool bank_info_preset = false;
    std::string public_id{};  // set when editing an existing subject
};

struct ProductDraft {
    std::string name{};
    std::string search_keyword{};
    std::string spec{};
    std::string unit{};
    std::string default_quantity{};
    std::string default_unit_price{};
    bool allow_quantity_edit = false;
    bool allow_price_edit = false;
    bool allow_amount_edit = false;
    std::string public_id{};  // set when editing
};

struct QrCodeDraft {
    std::string name{};
    std::string invoice_subject_id{};
    std::string default_product_id{};
    bool allow_buyer_email_blank = false;
    std::string public_id{};  // set when editing
};

// The mailbox settings the service keeps; there is deliberately no password member.
struct EmailConfigDraft {
    std::string provider{};
    std::string email_address{};
    std::string smtp_server{};
    // Text as the local configuration keeps it ("465"); empty for the official mailbox.
    std::string smtp_port{};
    bool use_ssl = false;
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
void to_json(nlohmann::ordered_json& j, const ReviewPayload& value);
void to_json(nlohmann::ordered_json& j, const TaskEdit& value);
void to_json(nlohmann::ordered_json& j, const ResultLogEntry& value);
void to_json(nlohmann::ordered_json& j, const ManualTaskDraft& value);
void to_json(nlohmann::ordered_json& j, const SubjectDraft& value);
void to_json(nlohmann::ordered_json& j, const ProductDraft& value);
void to_json(nlohmann::ordered_json& j, const QrCodeDraft& value);
void to_json(nlohmann::ordered_json& j, const EmailConfigDraft& value);
void to_json(nlohmann::ordered_json& j, const UploadRequest& value);

}  // namespace kestrova::api
