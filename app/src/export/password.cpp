/*
 * Length rules and state changes behind the Password dialog. password_message and
 * password_entries_valid both count through password_length, so the hint and the validity test
 * agree on what four characters means. Setting or removing changes fields of the Doc in memory;
 * nothing is written to disk here.
 */
#include "export/password.h"

#include "app/app_state.h"

namespace norvane {

std::size_t password_length(std::string_view text) {
  const std::string valid = valid_utf8(text);
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are skipped: “é” is 0xC3 0xA9, so it
  // counts once.
  for (unsigned char c : valid) n += (c & 0xC0) != 0x80;
  return n;
}

std::optional<std::string> password_message(std::string_view first, std::string_view again) {
  if (first.empty()) return std::nullopt;
  if (password_length(first) < 4) return std::string(kPasswordTooShort);
  if (!again.empty() && again != first) return std::string(kPasswordsDiffer);
  return std::nullopt;
}

bool password_entries_valid(std::string_view first, std::string_view again) {
  return password_length(first) >= 4 && again == first;
}

void export_set_password(Doc& doc, std::string password) {
  doc.file.password = std::move(password);
  doc.file.modified = true;
  set_status(doc.status, "The PDF will be saved with this password (AES-256).");
}

bool export_remove_password(Doc& doc) {
  if (!doc.file.password) return false;
  doc.file.password.reset();
  doc.file.modified = true;
  set_status(doc.status, "The PDF will be saved without a password.");
  return true;
}

}  // namespace norvane
