#include <qpdf/Buffer.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include "ops_document.h"

namespace norvane::core {

namespace {

// Loads the document from bytes that outlive it.
Outcome<Document> open_in_place(Document doc, std::span<const std::uint8_t> bytes,
                                const std::optional<std::string>& password) {
  install_random_provider();
  try {
    doc.pdf = QPDF::create();
    doc.pdf->setSuppressWarnings(true);
    // The library decrypts while it loads, trying the password (or the empty one) as
    // user and owner password; a refusal is reported as its password error.
    doc.pdf->processMemoryFile("document", reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                               password ? password->c_str() : nullptr);
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password) {
      return password ? core_error("password", "The password isn’t right.")
                      : core_error("password", "This PDF needs its password.");
    }
    return map_open_error(e);
  } catch (...) {
    return map_current_exception();
  }
  try {
    // Opening drops the file's encryption: the library keeps what it needs to read
    // the remaining objects, and the save writes them unencrypted.
    QPDFObjectHandle trailer = doc.pdf->getTrailer();
    if (trailer.hasKey("/Encrypt")) trailer.removeKey("/Encrypt");
    if (doc.pdf->getAllPages().empty()) return core_error("pdf", "This PDF has no pages.");
  } catch (...) {
    return map_current_exception();
  }
  return doc;
}

}  // namespace

Outcome<Document> open_document(std::span<const std::uint8_t> bytes, const std::optional<std::string>& password) {
  Document doc;
  doc.bytes.assign(bytes.begin(), bytes.end());
  const std::span<const std::uint8_t> own(doc.bytes);  // the vector's storage moves with the document
  return open_in_place(std::move(doc), own, password);
}

Outcome<Document> open_borrowed(std::span<const std::uint8_t> bytes, const std::optional<std::string>& password) {
  return open_in_place(Document{}, bytes, password);
}

Outcome<std::vector<std::uint8_t>> save_document(Document& doc) {
  try {
    QPDFWriter writer(*doc.pdf);
    writer.setOutputMemory();
    writer.setPreserveEncryption(false);
    if (doc.encryption) {
      writer.setObjectStreamMode(qpdf_o_disable);
      writer.copyEncryptionParameters(*doc.encryption);
    } else {
      // Objects other than streams go into object streams (at most 100 each) and
      // the cross-reference becomes a stream; both need version 1.5.
      writer.setObjectStreamMode(qpdf_o_generate);
      writer.setMinimumPDFVersion("1.5");
    }
    // Only objects reachable from the trailer are written: this is where
    // unreachable objects leave the file.
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    const auto* data = buffer->getBuffer();
    return std::vector<std::uint8_t>(data, data + buffer->getSize());
  } catch (const std::exception& e) {
    return core_error("write", e.what());
  } catch (...) {
    return core_error("write", "The PDF couldn’t be written.");
  }
}

}  // namespace norvane::core
