#include "pdf/content_guard.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>

#include "content_limit.h"
#include "pdf/doc.h"

namespace norvane {

namespace {

struct ContentGuard {
  // The document as the core's library reads it, for measuring: over the bytes PDFium
  // loaded while its pages are as loaded, else over a copy saved when first needed.
  std::vector<std::uint8_t> saved;  // declared first: the mirror reads it until it goes
  std::shared_ptr<QPDF> mirror;
  QPDFObjectHandle tree;  // the root of the page tree
  bool tried = false;     // whether `mirror` was made (or failed to be)
  bool pages_changed = false;
  std::unordered_map<std::uint64_t, bool> fits;
};

// The guards of the open documents. Each PDF thread reaches only its own documents, but
// tests and the self-test run several threads, hence the lock.
std::mutex guards_lock;
std::unordered_map<const OpenDoc*, std::shared_ptr<ContentGuard>> guards;

std::shared_ptr<ContentGuard> guard_of(const OpenDoc& doc) {
  std::lock_guard lock(guards_lock);
  std::shared_ptr<ContentGuard>& guard = guards[&doc];
  if (!guard) guard = std::make_shared<ContentGuard>();
  return guard;
}

// Opens the document's page tree; false when the library cannot read it or counts its
// pages differently from PDFium (then no page can be told apart reliably).
bool open_mirror(const OpenDoc& doc, ContentGuard& guard) {
  guard.tried = true;
  std::span<const std::uint8_t> bytes(doc.bytes);
  const bool as_loaded =
      !guard.pages_changed && !doc.bytes.empty() && doc.pdfium->FPDF_GetSecurityHandlerRevision(doc.doc) == -1;
  if (!as_loaded) {
    Expected<std::vector<std::uint8_t>> saved = engine_save_bytes(doc);
    if (!saved) return false;
    guard.saved = std::move(*saved);
    bytes = guard.saved;
  }
  try {
    auto pdf = QPDF::create();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile("page content", reinterpret_cast<const char*>(bytes.data()), bytes.size());
    QPDFObjectHandle tree = pdf->getRoot().getKey("/Pages");
    QPDFObjectHandle count = tree.getKey("/Count");
    if (!count.isInteger() || count.getIntValue() < 0 ||
        static_cast<std::uint64_t>(count.getIntValue()) != pdfium_page_count(*doc.pdfium, doc.doc))
      return false;
    guard.mirror = std::move(pdf);
    guard.tree = tree;
    return true;
  } catch (...) {
    return false;
  }
}

// Page `index` of the tree, found by the page counts of its nodes as PDFium finds it,
// so that a page is reached without reading the pages before it: where a node has as
// many kids as pages, the page is the kid at the index. Null when the tree does not
// lead to it.
QPDFObjectHandle nth_page(QPDFObjectHandle node, std::uint64_t index) {
  for (int depth = 0; depth < 64 && node.isDictionary(); ++depth) {
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) return index == 0 ? node : QPDFObjectHandle::newNull();
    const int n = kids.getArrayNItems();
    QPDFObjectHandle count = node.getKey("/Count");
    if (count.isInteger() && count.getIntValue() == n && index < static_cast<std::uint64_t>(n)) {
      QPDFObjectHandle kid = kids.getArrayItem(static_cast<int>(index));
      if (kid.isDictionary() && !kid.hasKey("/Kids")) return kid;
    }
    QPDFObjectHandle next;
    for (int k = 0; k < n && !next.isInitialized(); ++k) {
      QPDFObjectHandle kid = kids.getArrayItem(k);
      if (!kid.isDictionary()) continue;
      std::uint64_t pages = 1;
      if (kid.hasKey("/Kids")) {
        QPDFObjectHandle c = kid.getKey("/Count");
        pages = c.isInteger() && c.getIntValue() > 0 ? static_cast<std::uint64_t>(c.getIntValue()) : 0;
      }
      if (index < pages) {
        next = kid;
      } else {
        index -= pages;
      }
    }
    if (!next.isInitialized()) return QPDFObjectHandle::newNull();
    node = next;
  }
  return QPDFObjectHandle::newNull();
}

}  // namespace

void content_guard_pages_changed(const OpenDoc& doc) {
  auto fresh = std::make_shared<ContentGuard>();
  fresh->pages_changed = true;
  std::shared_ptr<ContentGuard> gone;  // let go of outside the lock
  std::lock_guard lock(guards_lock);
  gone = std::exchange(guards[&doc], std::move(fresh));
}

void content_guard_forget(const OpenDoc& doc) {
  std::shared_ptr<ContentGuard> gone;  // let go of outside the lock
  std::lock_guard lock(guards_lock);
  if (auto it = guards.find(&doc); it != guards.end()) {
    gone = std::move(it->second);
    guards.erase(it);
  }
}

bool engine_page_fits(const OpenDoc& doc, std::uint64_t index) {
  if (!doc.pdfium || !doc.doc) return true;
  const std::shared_ptr<ContentGuard> held = guard_of(doc);
  ContentGuard& guard = *held;
  if (auto it = guard.fits.find(index); it != guard.fits.end()) return it->second;
  if (!guard.tried) open_mirror(doc, guard);
  bool fits = true;
  if (guard.mirror) {
    try {
      QPDFObjectHandle page = nth_page(guard.tree, index);
      if (page.isDictionary()) fits = core::page_content_fits(*guard.mirror, page);
    } catch (...) {
      // A tree the library cannot follow: the page is not measured.
    }
  }
  guard.fits[index] = fits;
  return fits;
}

FPDF_PAGE engine_load_page(const OpenDoc& doc, std::uint64_t index) {
  if (index >= pdfium_page_count(*doc.pdfium, doc.doc) || index > static_cast<std::uint64_t>(INT_MAX)) return nullptr;
  if (!engine_page_fits(doc, index)) return nullptr;
  return doc.pdfium->FPDF_LoadPage(doc.doc, static_cast<int>(index));
}

}  // namespace norvane

namespace norvane {

TooLargeStandIn::TooLargeStandIn(const Pdfium& p, float width, float height) : pdfium(p) {
  doc = pdfium.FPDF_CreateNewDocument();
  if (!doc) return;
  page = pdfium.FPDFPage_New(doc, 0, width, height);
  if (!page) return;
  FPDF_FONT font = pdfium.FPDFText_LoadStandardFont(doc, "Helvetica");
  if (!font) return;
  const std::string line = "This page can’t be shown: " + std::string(kPageTooLargeReason) + ".";
  // Helvetica averages about half an em a character: the line fits the page's width.
  const float size = std::clamp(width * 0.9f / (0.5f * static_cast<float>(line.size())), 1.0f, 14.0f);
  FPDF_PAGEOBJECT text = pdfium.FPDFPageObj_CreateTextObj(doc, font, size);
  const std::vector<FPDF_WCHAR> wide = utf16z(line);
  if (text && pdfium.FPDFText_SetText(text, wide.data())) {
    pdfium.FPDFPageObj_Transform(text, 1, 0, 0, 1, width * 0.05f, height / 2);
    pdfium.FPDFPage_InsertObject(page, text);  // the page owns it from here
    pdfium.FPDFPage_GenerateContent(page);
  } else if (text) {
    pdfium.FPDFPageObj_Destroy(text);
  }
  pdfium.FPDFFont_Close(font);
}

TooLargeStandIn::~TooLargeStandIn() {
  if (page) pdfium.FPDF_ClosePage(page);
  if (doc) pdfium.FPDF_CloseDocument(doc);
}

}  // namespace norvane
