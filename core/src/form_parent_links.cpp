#include "form_parent_links.h"

#include <set>

#include <qpdf/QPDF.hh>

#include "ops_document.h"

namespace norvane::core {

namespace {

// Gives each kid without a /Parent the field that lists it. Each field is walked once,
// so a form whose kids loop ends. Answers whether any kid was given one.
bool link_kids(QPDFObjectHandle fields) {
  bool linked = false;
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjectHandle> pending;
  for (QPDFObjectHandle field : fields.aitems()) pending.push_back(field);
  while (!pending.empty()) {
    QPDFObjectHandle field = pending.back();
    pending.pop_back();
    if (!field.isDictionary() || !field.isIndirect() || !seen.insert(field.getObjGen()).second) continue;
    QPDFObjectHandle kids = field.getKey("/Kids");
    if (!kids.isArray()) continue;
    for (QPDFObjectHandle kid : kids.aitems()) {
      if (!kid.isDictionary() || !kid.isIndirect()) continue;
      if (!kid.hasKey("/Parent")) {
        kid.replaceKey("/Parent", field);
        linked = true;
      }
      pending.push_back(kid);
    }
  }
  return linked;
}

}  // namespace

Outcome<std::optional<std::vector<std::uint8_t>>> fields_with_parent_links(std::span<const std::uint8_t> bytes) {
  Outcome<Document> opened = open_borrowed(bytes, std::nullopt);
  if (!opened) return opened.error();
  return guarded([&]() -> Outcome<std::optional<std::vector<std::uint8_t>>> {
    QPDFObjectHandle fields = opened.value().pdf->getRoot().getKey("/AcroForm").getKey("/Fields");
    if (!fields.isArray() || !link_kids(fields)) return std::optional<std::vector<std::uint8_t>>();
    Outcome<std::vector<std::uint8_t>> saved = save_document(opened.value());
    if (!saved) return saved.error();
    return std::optional<std::vector<std::uint8_t>>(saved.take());
  });
}

}  // namespace norvane::core
