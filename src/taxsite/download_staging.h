#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The files side of downloading an invoice PDF: the isolated staging directory that the browser
// writes into, and the acceptance of exactly one new complete PDF from it.
namespace kestrova::taxsite {

inline constexpr const char* STAGING_DIR_NAME = ".download_inbox";

// The staging directory of a final directory: beside it when its name is a date (YYYY-MM-DD), so
// that all days share one, else inside it.
std::filesystem::path staging_dir_for(const std::filesystem::path& final_dir);

// The buyer name read from the result page without the characters Windows refuses in file names,
// trimmed; "unknown_buyer" when nothing is left.
std::string clean_buyer_name(const std::string& buyer_name);

// Whether the path names a non-empty ".pdf" (any case). The browser writes a download under its
// GUID and the namer gives it its real name only once it has completed, so a file under a PDF
// name is whole: nothing needs to watch it stop growing.
bool is_complete_pdf(const std::filesystem::path& path);

// Moves every ".pdf" or ".crdownload" file (any case) left in the staging directory into a
// sub-folder named by the time ("leftovers-20260715T030405.123Z"); answers the names moved and sets
// `moved_to`. Other files and folders stay.
std::vector<std::string> move_leftovers(const std::filesystem::path& staging_dir,
                                        const std::string& time_text,
                                        std::filesystem::path& moved_to);

// The regular files directly in the directory, as absolute paths.
std::set<std::filesystem::path> regular_files(const std::filesystem::path& directory);

// One look for the single new PDF, once a download has completed: the final path when a PDF is
// at it, or was moved there from the staging directory (under the expected name, or as the only
// new PDF). Throws std::runtime_error when several new PDFs appeared.
std::optional<std::filesystem::path> accept_new_pdf(const std::filesystem::path& staging_dir,
                                                    const std::filesystem::path& final_path,
                                                    const std::set<std::filesystem::path>& before);

}  // namespace kestrova::taxsite
