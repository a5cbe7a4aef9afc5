/*
 * Loads the bytes into qpdf from memory and reports any field tree shape other than Sound; an
 * exception at any step, such as a wrong password, ends as false.
 */
#include "pdf/form_guard.h"

#include <memory>

#include <qpdf/QPDF.hh>

#include "form_tree_limit.h"

namespace norvane {

bool form_tree_too_costly(std::span<const std::uint8_t> bytes, const std::optional<std::string>& password) {
  try {
    auto pdf = QPDF::create();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile("form fields", reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                           password ? password->c_str() : nullptr);
    return core::measure_form_tree(*pdf) != core::FormTreeShape::Sound;
  } catch (...) {
    return false;
  }
}

}  // namespace norvane
