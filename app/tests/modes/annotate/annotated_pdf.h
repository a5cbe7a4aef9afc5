// Small annotated PDFs for the markup tests, and QPDF views of PDF bytes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "tiny_pdf.h"

namespace norvane::test {

// One page of w × h points (object 3) whose Annots entry is `annots`; the further
// objects are numbered from 4 in order. With `pages` above 1, blank pages follow.
inline std::vector<std::uint8_t> annotated_pdf(const std::string& annots, const std::vector<std::string>& objects = {},
                                               int width = 200, int height = 200) {
  std::vector<std::string> all = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
          "] /Annots " + annots + " >>",
  };
  all.insert(all.end(), objects.begin(), objects.end());
  return pdf_file(all);
}

// The bytes loaded by QPDF; the bytes are copied and kept with it.
struct QpdfView {
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<QPDF> pdf = std::make_unique<QPDF>();
  explicit QpdfView(std::vector<std::uint8_t> b) : bytes(std::move(b)) {
    pdf->processMemoryFile("test", reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  QPDFObjectHandle page(std::size_t index) {
    QPDFObjectHandle p = pdf->getAllPages().at(index);
    return p;
  }
  QPDFObjectHandle annot(std::size_t page_index, int index) {
    return page(page_index).getKey("/Annots").getArrayItem(index);
  }
};

// A stream's data, decoded.
inline std::string stream_text(QPDFObjectHandle stream) {
  auto data = stream.getStreamData();
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

}  // namespace norvane::test
