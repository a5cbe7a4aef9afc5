// Small PDF files written by hand for the tests of the PDF thread, and a way to put
// one into a worker's engine under an id.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pdf/doc.h"
#include "pdf/engine.h"
#include "pdf/worker.h"
#include "pdf_fixtures.h"

namespace norvane::test {

// A stream object: its dictionary entries (without the << >>) and its data.
inline std::string pdf_stream(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A file of the given objects, numbered from 1 in order, object 1 the catalog; the
// cross-reference table is exact.
inline std::vector<std::uint8_t> pdf_file(const std::vector<std::string>& objects) {
  PdfBuilder builder;
  for (const std::string& object : objects) builder.add(object);
  return to_bytes(builder.finish(1));
}

struct TinyPage {
  TinyPage(float width, float height, std::string content, std::string annots = "", std::string extra = "")
      : width(width), height(height), content(std::move(content)), annots(std::move(annots)), extra(std::move(extra)) {}
  float width, height;
  std::string content;  // the page's content stream
  std::string annots;   // the body of its /Annots array, empty for none
  std::string extra;    // further page dictionary entries, e.g. "/Rotate 90"
};

// Object number of page `i` in a tiny_doc.
inline int tiny_page_obj(int i) { return 3 + 2 * i; }
// Object number of the `k`th extra object of a tiny_doc with `pages` pages.
inline int tiny_extra_obj(int pages, int k) { return 3 + 2 * pages + k; }

// A document of these pages (each with Helvetica as /F1), the extra objects numbered
// after them, and further catalog entries.
inline std::vector<std::uint8_t> tiny_doc(const std::vector<TinyPage>& pages,
                                          const std::vector<std::string>& extra = {},
                                          const std::string& catalog_extra = "") {
  std::vector<std::string> objs;
  objs.push_back("<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(tiny_page_obj(static_cast<int>(i))) + " 0 R ";
  objs.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const TinyPage& p = pages[i];
    char box[64];
    std::snprintf(box, sizeof box, "[0 0 %g %g]", p.width, p.height);
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) +
                       " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont "
                       "/Helvetica >> >> >> /Contents " +
                       std::to_string(tiny_page_obj(static_cast<int>(i)) + 1) + " 0 R";
    if (!p.annots.empty()) page += " /Annots [" + p.annots + "]";
    page += " " + p.extra + " >>";
    objs.push_back(page);
    objs.push_back(pdf_stream("", p.content));
  }
  objs.insert(objs.end(), extra.begin(), extra.end());
  return pdf_file(objs);
}

// Loads the bytes on the PDF thread as the program does and enters the document into
// the engine under a new id. Without `with_form` the form-fill environment is dropped
// again, so form fields are left to the page's own drawing.
inline std::uint64_t open_bytes(PdfWorker& worker, std::vector<std::uint8_t> bytes, bool with_form = true) {
  static std::atomic<std::uint64_t> next{1000};
  const std::uint64_t id = next++;
  std::string error = worker_call_sync(worker, [&bytes, id, with_form](Engine& e) {
    Expected<std::unique_ptr<OpenDoc>> doc = engine_load_bytes(e.pdfium, std::move(bytes), {});
    if (!doc) return doc.error();
    if (!with_form && (*doc)->form) {
      e.pdfium.FPDFDOC_ExitFormFillEnvironment((*doc)->form);
      (*doc)->form = nullptr;
    }
    e.docs[id] = std::move(*doc);
    return std::string();
  });
  if (!error.empty()) throw std::runtime_error("test document did not load: " + error);
  return id;
}

inline void close_doc(PdfWorker& worker, std::uint64_t id) {
  worker_call_sync(worker, [id](Engine& e) { e.docs.erase(id); });
}

}  // namespace norvane::test
