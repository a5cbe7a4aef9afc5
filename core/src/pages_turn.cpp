#include "pages_turn.h"

#include <set>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "ops_document.h"
#include "page_tree_rebuild.h"

namespace norvane::core {

namespace {

// The quarter turns a page shows (0-3): its own /Rotate or the nearest one above it
// (one that is not a number counts as none), its whole degrees divided by 90, as
// readers take it. The walk up ends at
// a node met before or past the deepest tree opened.
int shown_quarter_turns(QPDFObjectHandle page) {
  std::set<QPDFObjGen> met;
  QPDFObjectHandle node = page;
  for (std::size_t depth = 0; depth <= kMaxPageTreeDepth && node.isDictionary(); ++depth) {
    if (node.isIndirect() && !met.insert(node.getObjGen()).second) break;
    if (node.hasKey("/Rotate")) {
      QPDFObjectHandle rotate = node.getKey("/Rotate");
      if (!rotate.isNumber()) return 0;
      const double degrees = rotate.getNumericValue();
      if (!(degrees > -1e9 && degrees < 1e9)) return 0;
      const int turns = static_cast<int>(static_cast<long long>(degrees) / 90 % 4);
      return turns < 0 ? turns + 4 : turns;
    }
    node = node.getKey("/Parent");
  }
  return 0;
}

}  // namespace

Outcome<std::vector<std::uint8_t>> turn_pages(std::span<const std::uint8_t> bytes,
                                              const std::vector<std::uint64_t>& pages, std::int32_t quarter_turns) {
  Outcome<Document> opened = open_borrowed(bytes, std::nullopt);
  if (!opened) return opened.error();
  Document& doc = opened.value();
  return guarded([&]() -> Outcome<std::vector<std::uint8_t>> {
    const std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(*doc.pdf).getAllPages();
    for (std::uint64_t index : pages) {
      if (index >= all.size()) return core_error("pages", "That page isn’t in the PDF.");
    }
    const int by = static_cast<int>(((quarter_turns % 4) + 4) % 4);
    for (std::uint64_t index : pages) {
      QPDFObjectHandle page = all[index].getObjectHandle();
      const int turned = (shown_quarter_turns(page) + by) % 4;
      page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(turned * 90));
    }
    return save_document(doc);
  });
}

}  // namespace norvane::core
