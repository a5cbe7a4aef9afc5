/*
 * Turns whatever is thrown inside the core into an OpError. map_current_exception rethrows the
 * exception in flight to learn its type and passes standard ones to map_open_error, which tests
 * the specific types before falling back on the text of what().
 */
#include <new>

#include <qpdf/QPDFExc.hh>

#include "content_limit.h"
#include "ops_document.h"
#include "ops_random.h"

namespace norvane::core {

OpError core_error(std::string field, std::string message) { return OpError{std::move(field), std::move(message)}; }

OpError map_open_error(const std::exception& error) {
  if (const auto* exc = dynamic_cast<const QPDFExc*>(&error); exc && exc->getErrorCode() == qpdf_e_password) {
    return core_error("password", "The password isn’t right.");
  }
  if (dynamic_cast<const RandomSourceError*>(&error)) return core_error("random", "unexpected situation");
  if (const auto* large = dynamic_cast<const ContentTooLarge*>(&error))
    return content_too_large_error(large->operators);
  // The message adds its own full stop, so "bad xref.\n" is first cut to "bad xref".
  std::string text = error.what();
  while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n')) text.pop_back();
  if (text.empty()) text = "unknown error";
  return core_error("pdf", "The PDF couldn’t be read: " + text + ".");
}

OpError map_current_exception() {
  try {
    // A bare throw needs an exception being handled; called outside a catch block, this would
    // terminate the program.
    throw;
  } catch (const std::exception& e) {
    return map_open_error(e);
  } catch (...) {
    return core_error("pdf", "The PDF couldn’t be read: unknown error.");
  }
}

}  // namespace norvane::core
