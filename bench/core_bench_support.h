// What the core's benchmarks share: their documents, made and written with the
// PDF object library alone (these benchmarks link the core only, no GUI code).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace norvane_core_bench {

using Bytes = std::vector<std::uint8_t>;

// The document written without object streams, with a classic cross-reference table.
inline Bytes written(QPDF& pdf) {
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setObjectStreamMode(qpdf_o_disable);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

// The PDF object library alone reading the bytes and writing them with object streams,
// as the core's save does; the output's size.
inline std::size_t qpdf_read_write(const Bytes& input) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("input", reinterpret_cast<const char*>(input.data()), input.size());
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  return writer.getBufferSharedPointer()->getSize();
}

// `pages` US Letter pages of 40 lines each in Helvetica, sharing one font; every
// line reads "Page p, line l" followed by `tail`.
inline Bytes text_pages(int pages, const std::string& tail) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle font = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  QPDFPageDocumentHelper document(pdf);
  for (int i = 0; i < pages; ++i) {
    std::string content = "BT /F1 12 Tf 72 720 Td 14 TL";
    for (int line = 0; line < 40; ++line) {
      content += " (Page " + std::to_string(i + 1) + ", line " + std::to_string(line + 1) + tail + ") '";
    }
    content += " ET\n";
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    document.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }
  return written(pdf);
}

}  // namespace norvane_core_bench
