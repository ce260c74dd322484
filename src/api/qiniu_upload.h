#pragma once

#include <string>
#include <string_view>

// The pieces of the object-storage form upload, exposed for tests of the exact body.
namespace kestrova::api {

// "----Kestrova" and the 32 hex digits of a fresh random UUID.
std::string new_form_boundary();

// The content type of a file name from the usual MIME table; "application/pdf" when unknown.
std::string content_type_for_file_name(std::string_view file_name);

// The multipart body: fields token, key, then the file part, then the closing line, CR LF ended.
std::string qiniu_form_body(std::string_view boundary, std::string_view upload_token,
                            std::string_view key, std::string_view file_name,
                            std::string_view file_content);

}  // namespace kestrova::api
