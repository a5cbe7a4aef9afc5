// The password that the document's next save, and every copy written after it,
// applies: the Password dialog's rules and what Protect and Remove Password do.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace norvane {

struct Doc;

inline constexpr const char* kPasswordTooShort = "Use at least 4 characters.";
inline constexpr const char* kPasswordsDiffer = "The two passwords don’t match.";

// The number of characters (Unicode scalar values) of a UTF-8 text.
std::size_t password_length(std::string_view text);

// The message under the two fields: none while the first is empty; too short under 4
// characters; the mismatch once the second field is not empty and differs.
std::optional<std::string> password_message(std::string_view first, std::string_view again);

// Both fields hold the same password of at least 4 characters.
bool password_entries_valid(std::string_view first, std::string_view again);

// The password becomes the one the next save applies; the document is marked modified
// (also when it held the same one) and its status says so.
void export_set_password(Doc& doc, std::string password);

// Drops the password the next save would apply. A document that holds none is left
// as it was; false then.
bool export_remove_password(Doc& doc);

}  // namespace norvane
