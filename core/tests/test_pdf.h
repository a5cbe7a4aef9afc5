// Small PDFs made for the tests with the PDF object library, and a runner for
// the qpdf command-line tool.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace norvane::test {

using Bytes = std::vector<std::uint8_t>;

// An object written in PDF syntax; with a document, references to its objects allowed.
inline QPDFObjectHandle parse(const std::string& text) { return QPDFObjectHandle::parse(text); }
inline QPDFObjectHandle parse(QPDF& pdf, const std::string& text) { return QPDFObjectHandle::parse(&pdf, text); }

// A new stream of the data whose dictionary holds the entries written in
// `dictionary` ("<< /Subtype /Image ... >>"; references to the document's objects allowed).
inline QPDFObjectHandle new_stream(QPDF& pdf, const std::string& dictionary, const std::string& data) {
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, data);
  for (const auto& [key, value] : QPDFObjectHandle::parse(&pdf, dictionary).getDictAsMap()) {
    stream.getDict().replaceKey(key, value);
  }
  return stream;
}

// Adds a page at the end of the document: the content in a stream of its own, the
// resources unless null (else it inherits or has none).
inline QPDFObjectHandle add_page(QPDF& pdf, const std::string& content,
                                 QPDFObjectHandle resources = QPDFObjectHandle::newNull(),
                                 const std::string& media_box = "[0 0 612 792]") {
  QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox " + media_box + " >>");
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
  if (!resources.isNull()) page.replaceKey("/Resources", resources);
  page = pdf.makeIndirectObject(page);
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
  return page;
}

// Adds a US Letter page whose content shows one line of text.
inline QPDFObjectHandle add_text_page(QPDF& pdf, const std::string& line) {
  QPDFObjectHandle font = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/F1", font);
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/Font", fonts);
  return add_page(pdf, "BT /F1 12 Tf 72 720 Td (" + line + ") Tj ET\n", resources);
}

struct PdfOptions {
  int pages = 1;
  std::string version = "1.4";
  bool encrypt = false;
  std::string user_password;
  std::string owner_password;
};

inline Bytes write_pdf(QPDF& pdf, const PdfOptions& options) {
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setObjectStreamMode(qpdf_o_disable);
  writer.setStaticID(true);
  if (options.encrypt) {
    writer.setR6EncryptionParameters(options.user_password.c_str(), options.owner_password.c_str(), true, true, true,
                                     true, true, true, qpdf_r3p_full, true);
  } else {
    writer.forcePDFVersion(options.version);
  }
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

inline Bytes make_pdf(const PdfOptions& options) {
  QPDF pdf;
  pdf.emptyPDF();
  for (int i = 0; i < options.pages; ++i) add_text_page(pdf, "Page " + std::to_string(i + 1));
  return write_pdf(pdf, options);
}

// A file of text pages with a classic cross-reference table.
inline Bytes make_pdf(int pages = 1, const std::string& version = "1.4") {
  PdfOptions options;
  options.pages = pages;
  options.version = version;
  return make_pdf(options);
}

// A one-page file encrypted with AES-256 under the passwords.
inline Bytes make_locked_pdf(const std::string& user_password, const std::string& owner_password) {
  PdfOptions options;
  options.encrypt = true;
  options.user_password = user_password;
  options.owner_password = owner_password;
  return make_pdf(options);
}

inline std::shared_ptr<QPDF> load(const Bytes& bytes, const char* password = nullptr) {
  // The library reads lazily from the buffer: the copy lives as long as the document
  // (the pair's second member goes first).
  auto holder = std::make_shared<std::pair<Bytes, std::shared_ptr<QPDF>>>(bytes, QPDF::create());
  QPDF& pdf = *holder->second;
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("test", reinterpret_cast<const char*>(holder->first.data()), holder->first.size(), password);
  return std::shared_ptr<QPDF>(holder, holder->second.get());
}

// A temporary file holding the bytes, removed with the object.
class TempFile {
 public:
  explicit TempFile(const Bytes& bytes) {
    char name[] = "/tmp/norvane-test-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) {
      path_ = name;
      const ssize_t written = ::write(fd, bytes.data(), bytes.size());
      (void)written;
      ::close(fd);
    }
  }
  ~TempFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct ToolRun {
  int exit_code = -1;
  std::string output;
};

// Runs the qpdf tool with the arguments (no shell quoting needed for ours) on the bytes.
inline ToolRun run_qpdf(const std::string& args, const Bytes& bytes) {
  TempFile file(bytes);
  const std::string command = std::string(NORVANE_QPDF_EXE) + " " + args + " " + file.path() + " 2>&1";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) run.output.append(buf.data(), n);
  const int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline std::string as_text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace norvane::test
