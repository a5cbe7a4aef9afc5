// Small PDFs for the document tests, written object by object.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace norvane::test {

using Bytes = std::vector<std::uint8_t>;

Bytes to_bytes(const std::string& text);

// Collects numbered objects and writes them out with a correct cross-reference table.
class PdfBuilder {
 public:
  // A new object number whose body is set later.
  int reserve();
  void set(int number, std::string body);
  int add(std::string body);
  // A stream object with the dictionary entries `dict` (without /Length).
  int add_stream(const std::string& dict, const std::string& data);
  // The file with trailer /Root `root`, /Size and `trailer_extra`. Objects never set
  // are left out of the file (their xref entries are free).
  std::string finish(int root, const std::string& trailer_extra = "") const;

 private:
  std::vector<std::string> bodies_;
  std::vector<bool> set_;
};

struct PageSpec {
  PageSpec(std::string content = "", std::string extra = "", double width = 200, double height = 200)
      : content(std::move(content)), extra(std::move(extra)), width(width), height(height) {}

  std::string content;  // the page's content stream
  std::string extra;    // further entries of the page dictionary
  double width, height;
};

// What a caller may add once the page objects exist: the builder and the page object
// numbers in; further catalog entries out.
using CatalogExtra = std::function<std::string(PdfBuilder&, const std::vector<int>& pages)>;

// A PDF with these pages. Every page has the resources /F1 (Helvetica) and /Im1 (a
// 1×1 grey image), and `trailer_extra` goes into the trailer.
std::string make_pdf(const std::vector<PageSpec>& pages, const CatalogExtra& catalog = {},
                     const std::string& trailer_extra = "");

// A one-page US Letter PDF whose page has these annotations, in order (each body is
// the inside of its dictionary, without << >>; /Type /Annot and /P are added). Those
// with a /T entry are the fields of the document's interactive form, whose default
// resources hold /Helv (Helvetica) and /ZaDb (ZapfDingbats). "{on}" and "{off}" in a
// body stand for references to a 16-point check box appearance, ticked and empty. The
// page's content is `content`, with a form XObject /Fm whose content is `form` at hand.
std::string form_pdf(const std::vector<std::string>& annotations, const std::string& content = "",
                     const std::string& form = "");

// A PDF of `count` empty 200×200 pages.
std::string blank_pdf(int count);

// Damaged files that PDFium counts one page in but cannot load it, each a US Letter page
// showing `word` in Helvetica:
// the cross-reference entry of the page object points 7 bytes past it (the core's
// library rebuilds the table and reads the file);
std::string damaged_xref_pdf(const std::string& word);
// the page tree's first kid is a /Pages node whose only kid is the root again (the core's
// library refuses the loop).
std::string looping_tree_pdf(const std::string& word);
// A file PDFium refuses outright (its header is damaged) while the core's library reads it.
std::string broken_header_pdf(const std::string& word);

// The bytes encrypted with AES-256 through the qpdf command line.
Bytes qpdf_encrypt(const Bytes& pdf, const std::string& user, const std::string& owner);

}  // namespace norvane::test
