// Documents for the redaction tests, built with the PDF object library, and the
// command-line tools that check what a redacted file still holds.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QUtil.hh>

#include "ops.h"
#include "test_pdf.h"

namespace norvane::test {

// A document under construction: pages, fonts, images, forms.
struct Builder {
  QPDF pdf;
  Builder() {
    pdf.emptyPDF();
    pdf.setSuppressWarnings(true);
  }
  QPDFObjectHandle helvetica() {
    return pdf.makeIndirectObject(
        parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  }
  QPDFObjectHandle stream(const std::string& data, const std::string& dictionary) {
    return new_stream(pdf, dictionary, data);
  }
  // `resources` null: the page inherits (or has none).
  QPDFObjectHandle page(const std::string& content, QPDFObjectHandle resources = QPDFObjectHandle::newNull()) {
    return add_page(pdf, content, resources);
  }
  QPDFObjectHandle font_resources() {
    QPDFObjectHandle r = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", helvetica());
    r.replaceKey("/Font", fonts);
    return r;
  }
  Bytes bytes() {
    PdfOptions options;
    return write_pdf(pdf, options);
  }
};

// The line every text fixture shows, and where: Helvetica 12 at (72, 720).
inline const std::string kLine = "Alpha Secret Omega";
// A box over "Secret" of that line alone (the word spans x 106.02 to 140.70).
inline const char* kSecretBox = "[106.5, 710, 140, 735]";

struct Redacted {
  bool ok = false;
  core::OpError error;
  Bytes bytes;
  nlohmann::json reply;
};

inline Redacted apply(const Bytes& input, const std::string& ops,
                      const core::RasterizeCallback& rasterize = core::RasterizeCallback{}) {
  auto request = core::deserialize_edit_request(nlohmann::json::parse(R"({"ops": )" + ops + "}"));
  EXPECT_TRUE(std::holds_alternative<core::EditRequest>(request));
  Redacted out;
  if (!std::holds_alternative<core::EditRequest>(request)) return out;
  auto applied = core::apply_ops(input, std::get<core::EditRequest>(request), rasterize);
  out.ok = applied.ok();
  if (!applied.ok()) {
    out.error = applied.error();
    return out;
  }
  out.bytes = applied.value().bytes;
  out.reply = applied.value().reply;
  return out;
}

// Runs `program args FILE [tail]` over a temporary copy of the bytes; standard output.
inline std::string run_tool(const std::string& program_and_args, const Bytes& bytes, const std::string& tail = "") {
  TempFile file(bytes);
  const std::string command = program_and_args + " " + file.path() + " " + tail + " 2>/dev/null";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

// The text of the file; an encrypted one is opened with the password.
inline std::string pdftotext(const Bytes& bytes, const std::string& password = "") {
  return run_tool("pdftotext -q -layout" + (password.empty() ? "" : " -upw " + password), bytes, "-");
}

// The whole file with every stream decoded and no object streams; an encrypted
// one is opened with the password and written decrypted.
inline std::string decompressed(const Bytes& bytes, const std::string& password = "") {
  TempFile out(Bytes{});
  const std::string decrypt = password.empty() ? "" : " --password=" + password + " --decrypt";
  run_tool("qpdf --qdf --object-streams=disable" + decrypt, bytes, out.path());
  std::FILE* f = std::fopen(out.path().c_str(), "rb");
  std::string text;
  if (!f) return text;
  char buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

// The grey level (0 black, 255 white) of page 1 at the point (x, y) of a US
// Letter page, as poppler draws it at 18 pixels per inch; -1 when it cannot.
inline int grey_at(const Bytes& bytes, double x, double y) {
  const std::string pgm = run_tool("pdftoppm -r 18 -gray -f 1 -l 1", bytes);
  int width = 0, height = 0, max = 0, header = 0;
  if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &max, &header) != 3 || max != 255) return -1;
  const int column = static_cast<int>(x / 4), row = static_cast<int>((792 - y) / 4);
  const std::size_t at = static_cast<std::size_t>(header) + 1 + static_cast<std::size_t>(row) * width + column;
  if (column < 0 || column >= width || row < 0 || row >= height || at >= pgm.size()) return -1;
  return static_cast<unsigned char>(pgm[at]);
}

inline std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The left edge of each word pdftotext -bbox reports, by word.
inline std::map<std::string, double> word_left_edges(const Bytes& bytes) {
  const std::string html = run_tool("pdftotext -q -bbox", bytes, "-");
  std::map<std::string, double> out;
  std::size_t at = 0;
  while ((at = html.find("<word xMin=\"", at)) != std::string::npos) {
    const double x = std::stod(html.substr(at + 12));
    const std::size_t open = html.find('>', at);
    const std::size_t close = html.find("</word>", open);
    if (open == std::string::npos || close == std::string::npos) break;
    out[html.substr(open + 1, close - open - 1)] = x;
    at = close;
  }
  return out;
}

// Asserts that the word is gone from the extracted text and from every stream
// and string of the decompressed file (also written as hexadecimal).
inline void expect_word_gone(const std::string& extracted, const std::string& decompressed_file,
                             const std::string& word) {
  EXPECT_EQ(extracted.find(word), std::string::npos) << "extracted text still holds " << word;
  const std::string file = lower(decompressed_file);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.find(lower(word)), std::string::npos) << "the file still holds " << word;
  EXPECT_EQ(file.find(QUtil::hex_encode(word)), std::string::npos)
      << "the file still holds " << word << " in hexadecimal";
}

// The same for a file's bytes: its text and decompressed form are read here.
inline void expect_word_gone(const Bytes& bytes, const std::string& word) {
  expect_word_gone(pdftotext(bytes), decompressed(bytes), word);
}

}  // namespace norvane::test
