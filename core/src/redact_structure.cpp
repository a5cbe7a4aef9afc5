// The structure tree after redaction: elements that held text taken off the
// page lose the entries that spell that text out (ActualText, Alt, E), and
// references to removed annotations leave it, so neither the words nor the
// annotation objects stay in the file through it.
#include "redact.h"

namespace norvane::core {

namespace {

// Elements visited at most, against damaged trees.
constexpr std::size_t kMaxElements = 2'000'000;

struct Frame {
  QPDFObjectHandle element;
  std::optional<QPDFObjGen> page;  // the element's Pg, or its nearest ancestor's
  std::size_t parent = SIZE_MAX;   // index in the walk's frames
};

void scrub(QPDFObjectHandle element) {
  for (const char* key : kTextAlternatives) element.removeKey(key);
}

}  // namespace

void scrub_structure_tree(QPDF& pdf, QPDFObjGen page, const LostMarkedContent& lost,
                          const std::set<QPDFObjGen>& removed_annotations) {
  if (lost.empty() && removed_annotations.empty()) return;
  try {
    QPDFObjectHandle root = resolve_reference(pdf, pdf.getRoot().getKey("/StructTreeRoot"));
    if (!root.isDictionary()) return;
    std::set<QPDFObjGen> seen;
    std::size_t visited = 0;
    std::vector<Frame> frames;
    std::vector<std::size_t> stack;
    frames.push_back(Frame{root, std::nullopt, SIZE_MAX});
    stack.push_back(0);
    while (!stack.empty() && visited < kMaxElements) {
      const std::size_t index = stack.back();
      stack.pop_back();
      ++visited;
      QPDFObjectHandle element = frames[index].element;
      std::optional<QPDFObjGen> element_page = frames[index].page;
      QPDFObjectHandle pg = element.getKey("/Pg");
      if (pg.isIndirect()) element_page = pg.getObjGen();

      QPDFObjectHandle k = resolve_reference(pdf, element.getKey("/K"));
      std::vector<QPDFObjectHandle> kids;
      if (k.isArray())
        kids = k.getArrayAsVector();
      else if (!k.isNull())
        kids.push_back(element.getKey("/K"));

      bool holds_lost = false;
      bool drops_object = false;
      std::vector<QPDFObjectHandle> kept;
      for (QPDFObjectHandle kid : kids) {
        QPDFObjectHandle value = resolve_reference(pdf, kid);
        bool keep = true;
        if (value.isInteger()) {
          holds_lost |= element_page == page && lost.contains(value.getIntValue());
        } else if (value.isDictionary()) {
          QPDFObjectHandle type = value.getKey("/Type");
          if (is_name(type, "/MCR")) {
            QPDFObjectHandle mcr_page = value.getKey("/Pg");
            const std::optional<QPDFObjGen> on =
                mcr_page.isIndirect() ? std::optional(mcr_page.getObjGen()) : element_page;
            QPDFObjectHandle mcid = value.getKey("/MCID");
            holds_lost |= !value.hasKey("/Stm") && on == page && mcid.isInteger() && lost.contains(mcid.getIntValue());
          } else if (is_name(type, "/OBJR")) {
            QPDFObjectHandle object = value.getKey("/Obj");
            if (object.isIndirect() && removed_annotations.contains(object.getObjGen())) {
              keep = false;
              drops_object = true;
            }
          } else if (!kid.isIndirect() || seen.insert(kid.getObjGen()).second) {
            frames.push_back(Frame{value, element_page, index});
            stack.push_back(frames.size() - 1);
          }
        }
        if (keep) kept.push_back(kid);
      }
      if (drops_object) element.replaceKey("/K", QPDFObjectHandle::newArray(kept));
      if (holds_lost) {
        // The element and every element around it describe the lost text.
        for (std::size_t up = index; up != SIZE_MAX; up = frames[up].parent) {
          if (up != 0) scrub(frames[up].element);
        }
      }
    }
  } catch (...) {}
}

}  // namespace norvane::core
