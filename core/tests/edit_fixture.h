// A one-page document for the content-edit tests: a page whose content is given,
// and whose resources hold images and forms made here.
//   Im1  a 4 × 2 RGB image          Im2  an image with Width 640.7 and no Height
//   Fm1  a form that scales and draws Im1 alone, with a Matrix moving it by (10, 20)
//   Fm2  a form that clips Im1 with a rectangle ended by n
//   Fm3  a form drawing Im1 twice   Fm4  a form that strokes a frame around Im1
//   Fm5  a form whose stream cannot be decoded
#pragma once

#include <string>

#include <qpdf/QPDF.hh>

#include "content.h"
#include "test_pdf.h"

namespace norvane::test {

struct EditFixture {
  std::shared_ptr<QPDF> pdf = QPDF::create();
  QPDFObjectHandle page, im1, im2;

  explicit EditFixture(const std::string& content, int pages = 1) {
    pdf->emptyPDF();
    pdf->setSuppressWarnings(true);
    im1 = stream(
        "<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB"
        " /BitsPerComponent 8 >>",
        std::string(24, '\x40'));
    im2 = stream("<< /Type /XObject /Subtype /Image /Width 640.7 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", "");
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im1", im1);
    xobjects.replaceKey("/Im2", im2);
    xobjects.replaceKey("/Fm1", form("<< /Matrix [1 0 0 1 10 20] >>", "q 30 0 0 40 0 0 cm /Im1 Do Q"));
    xobjects.replaceKey("/Fm2", form("", "q 0 0 10 10 re W n 10 0 0 10 0 0 cm /Im1 Do Q"));
    xobjects.replaceKey("/Fm3", form("", "/Im1 Do /Im1 Do"));
    xobjects.replaceKey("/Fm4", form("", "0 0 1 1 re S /Im1 Do"));
    QPDFObjectHandle broken = form("", "garbage");
    broken.getDict().replaceKey("/Filter", QPDFObjectHandle::newName("/FlateDecode"));
    xobjects.replaceKey("/Fm5", broken);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    for (int i = 0; i < pages; ++i) {
      QPDFObjectHandle p = add_page(*pdf, content, resources.shallowCopy());
      if (i == 0) page = p;
    }
  }

  QPDFObjectHandle stream(const std::string& dict, const std::string& data) { return new_stream(*pdf, dict, data); }

  QPDFObjectHandle form(const std::string& extra, const std::string& content) {
    QPDFObjectHandle f = stream("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] >>", content);
    if (!extra.empty()) {
      for (const auto& [key, value] : QPDFObjectHandle::parse(extra).getDictAsMap()) f.getDict().replaceKey(key, value);
    }
    return f;
  }

  // The document written out and read back, as the core receives a file.
  Bytes bytes() { return write_pdf(*pdf, PdfOptions{}); }
};

// The page's content, all streams joined.
inline std::string page_content(QPDF& pdf, std::size_t index) {
  auto page = core::page_id_by_index(pdf, index);
  if (!page) return "<no page>";
  auto joined = core::page_contents_joined(pdf, page.value());
  return joined ? joined.value() : "<unreadable>";
}

// The operators appended after the page's old content (which is wrapped in q ... Q).
inline std::string appended(QPDF& pdf, std::size_t index) {
  const std::string content = page_content(pdf, index);
  // Each stream is followed by a line feed when the page's streams are joined.
  const std::string body = content.empty() ? content : content.substr(0, content.size() - 1);
  const std::size_t end = body.rfind("\nQ\n");
  return end == std::string::npos ? body : body.substr(end + 3);
}

}  // namespace norvane::test
