/*
 * Builds small PDF files as text for the tests, sound ones and deliberately damaged ones.
 * PdfBuilder collects object bodies under numbers counted from 1, and finish writes them out with
 * a cross-reference table and trailer. A number can be reserved before its body is known, which
 * lets objects refer to each other in both directions. The page and form makers below rely on
 * that, while the damaged files are made by editing a finished one or by giving it a bad page
 * tree.
 */
#include "pdf_fixtures.h"

#include <stdexcept>

#include <fmt/format.h>

#include "test_support.h"

namespace norvane::test {

Bytes to_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The size after growing is the new number, so object n lives at index n - 1. Both lists must grow
// together.
int PdfBuilder::reserve() {
  bodies_.emplace_back();
  set_.push_back(false);
  return static_cast<int>(bodies_.size());
}

// A number that was never reserved makes at() throw, 0 included; setting a number again replaces
// its body.
void PdfBuilder::set(int number, std::string body) {
  bodies_.at(number - 1) = std::move(body);
  set_.at(number - 1) = true;
}

int PdfBuilder::add(std::string body) {
  int n = reserve();
  set(n, std::move(body));
  return n;
}

int PdfBuilder::add_stream(const std::string& dict, const std::string& data) {
  return add(fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dict, data.size(), data));
}

std::string PdfBuilder::finish(int root, const std::string& trailer_extra) const {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets(bodies_.size(), 0);
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    // A number reserved but never set gets no object here and a free entry in the table, so the
    // later numbers keep their place.
    if (!set_[i]) continue;
    // Taken before the object is appended, as the table wants its first byte: the header is 9 + 6
    // bytes, so object 1 starts at 15.
    offsets[i] = out.size();
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, bodies_[i]);
  }
  std::size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", bodies_.size() + 1);
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    if (set_[i])
      out += fmt::format("{:010} 00000 n \n", offsets[i]);
    else
      out += "0000000000 65535 f \n";
  }
  out += fmt::format("trailer\n<< /Size {} /Root {} 0 R {} >>\nstartxref\n{}\n%%EOF\n", bodies_.size() + 1, root,
                     trailer_extra, xref);
  return out;
}

namespace {

// Catalog 1, page tree 2, page 3, content 4, font 5, and `extra` as objects 6 on; the
// page tree's kids are `kids`.
std::string word_page_pdf(const std::string& word, const std::string& kids, const std::vector<std::string>& extra) {
  // The order of the add calls gives the numbers that the bodies name outright. The word goes into
  // a PDF string unescaped, so it must not hold a lone parenthesis or a backslash.
  PdfBuilder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add(fmt::format("<< /Type /Pages /Kids [{}] /Count 1 >>", kids));
  b.add(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
      "/Contents 4 0 R >>");
  b.add_stream("", fmt::format("BT /F1 24 Tf 72 600 Td ({}) Tj ET", word));
  b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (const std::string& body : extra) b.add(body);
  return b.finish(1);
}

}  // namespace

std::string damaged_xref_pdf(const std::string& word) {
  std::string pdf = word_page_pdf(word, "3 0 R", {});
  // Entry 3 of the table: 20 bytes a line after the header and the free entry 0.
  const std::size_t entry = pdf.find("\nxref\n0 ") + 1;
  // Skips the "xref" line and the "0 6" line to the start of entry 0, then three entries to that
  // of object 3, the page.
  const std::size_t line = pdf.find('\n', pdf.find('\n', entry) + 1) + 1 + 3 * 20;
  const std::size_t offset = std::stoul(pdf.substr(line, 10));
  // "3 0 obj" is seven characters, so the entry now points just past the object's header. Ten
  // digits replace ten, so nothing else moves.
  pdf.replace(line, 10, fmt::format("{:010}", offset + 7));
  return pdf;
}

std::string looping_tree_pdf(const std::string& word) {
  // The added node is object 6 and has the root node 2 as its kid, so a walk goes 2, 6, 2 without
  // end unless the reader notices; the real page comes after it.
  return word_page_pdf(word, "6 0 R 3 0 R", {"<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"});
}

std::string broken_header_pdf(const std::string& word) {
  std::string pdf = word_page_pdf(word, "3 0 R", {});
  // Four bytes for four, so the table's offsets still hold.
  pdf.replace(0, 4, "%PDX");
  return pdf;
}

std::string make_pdf(const std::vector<PageSpec>& pages, const CatalogExtra& catalog,
                     const std::string& trailer_extra) {
  PdfBuilder b;
  // Reserved first because each page names the tree as its parent, while the tree's kids are known
  // only after the pages are added.
  int root = b.reserve();
  int tree = b.reserve();
  int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  int image = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8",
      std::string(1, '\x80'));
  std::vector<int> ids;
  std::string kids;
  for (const PageSpec& p : pages) {
    int content = b.add_stream("", p.content);
    int page =
        b.add(fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 {} {}] /Contents {} 0 R "
                          "/Resources << /Font << /F1 {} 0 R >> /XObject << /Im1 {} 0 R >> >> {} >>",
                          tree, p.width, p.height, content, font, image, p.extra));
    ids.push_back(page);
    kids += fmt::format("{} 0 R ", page);
  }
  b.set(tree, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size()));
  // Called once all pages exist, so it gets their object numbers in page order and can still add
  // objects before the catalog is written.
  std::string extra = catalog ? catalog(b, ids) : "";
  b.set(root, fmt::format("<< /Type /Catalog /Pages {} 0 R {} >>", tree, extra));
  return b.finish(root, trailer_extra);
}

std::string form_pdf(const std::vector<std::string>& annotations, const std::string& content, const std::string& form) {
  PdfBuilder b;
  const int root = b.reserve();
  const int tree = b.reserve();
  const int page = b.reserve();
  const int helv = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const int zadb = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>");
  const std::string box = "/Type /XObject /Subtype /Form /BBox [0 0 16 16]";
  const int on = b.add_stream(box + fmt::format(" /Resources << /Font << /ZaDb {} 0 R >> >>", zadb),
                              "0 G 0.5 0.5 15 15 re S BT /ZaDb 12 Tf 2.6 3.6 Td (4) Tj ET");
  const int off = b.add_stream(box, "0 G 0.5 0.5 15 15 re S");
  std::string annots, fields;
  for (std::string body : annotations) {
    for (auto [token, ref] : {std::pair{std::string("{on}"), on}, std::pair{std::string("{off}"), off}}) {
      // Searches from the start after each replacement; it ends because a reference such as "6 0
      // R" holds no token.
      for (auto at = body.find(token); at != std::string::npos; at = body.find(token))
        body.replace(at, token.size(), fmt::format("{} 0 R", ref));
    }
    const int n = b.add(fmt::format("<< /Type /Annot /P {} 0 R {} >>", page, body));
    annots += fmt::format("{} 0 R ", n);
    // Only a body with a /T key joins the form's field list; the character after /T keeps /Type
    // and /TU from counting. The others are just on the page.
    if (body.find("/T ") != std::string::npos || body.find("/T(") != std::string::npos ||
        body.find("/T<") != std::string::npos)
      fields += fmt::format("{} 0 R ", n);
  }
  const int drawn = b.add_stream("", content);
  const int fm = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", form);
  b.set(page, fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 612 792] /Contents {} 0 R "
                          "/Resources << /Font << /Helv {} 0 R >> /XObject << /Fm {} 0 R >> >> /Annots [{}] >>",
                          tree, drawn, helv, fm, annots));
  b.set(tree, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 >>", page));
  const int acroform = b.add(fmt::format(
      "<< /Fields [{}] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv {} 0 R /ZaDb {} 0 R >> >> >>", fields, helv, zadb));
  b.set(root, fmt::format("<< /Type /Catalog /Pages {} 0 R /AcroForm {} 0 R >>", tree, acroform));
  return b.finish(root);
}

std::string blank_pdf(int count) { return make_pdf(std::vector<PageSpec>(static_cast<std::size_t>(count))); }

Bytes qpdf_encrypt(const Bytes& pdf, const std::string& user, const std::string& owner) {
  auto dir = temp_folder("norvane-qpdf");
  auto in = dir / "in.pdf";
  auto out = dir / "out.pdf";
  write_file(in, pdf);
  // Needs the qpdf program on the machine; a nonzero result throws before the output is read.
  if (run_program({"qpdf", "--encrypt", user, owner, "256", "--", in.string(), out.string()}) != 0)
    throw std::runtime_error("qpdf could not encrypt the test file");
  return read_file(out);
}

}  // namespace norvane::test
