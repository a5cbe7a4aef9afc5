// The open document of one batch, and opening, saving and encrypting it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "ops.h"
#include "outcome.h"

namespace norvane::core {

// A document opened by the core: the PDF object library's document over a copy
// of the file's bytes, and the encryption the next save applies (set only by
// `encrypt_document`). Encryption is applied when the file is written, so every
// change made before the save, also after an "encrypt" of the same batch, ends
// up encrypted.
struct Document {
  std::vector<std::uint8_t> bytes;  // the library reads objects from here lazily (empty when borrowed)
  std::shared_ptr<QPDF> pdf;
  std::shared_ptr<QPDF> encryption;  // a small encrypted file whose encryption the writer copies
  std::string encryption_password;   // its user password, with which the saved file is read back
  std::size_t input_size = 0;        // the size of the file it was opened from
};

// What opening does with a page tree that cannot be walked (its kids lead back to a
// node above them, or it is nested deeper than kMaxPageTreeDepth) or holds no page:
// refuse the file, or build the tree anew from the pages it holds
// (page_tree_rebuild.h), as the repair of a damaged file does.
enum class DamagedPageTree { Refuse, Rebuild };

// The refusal of a page tree nested too deep.
inline constexpr const char* kPageTreeTooDeep = "This file can’t be opened: its page tree is nested too deep.";

// Opens PDF bytes: decrypts with the password (absent and empty differ only in
// the message of a refusal), drops the encryption, refuses files without pages.
Outcome<Document> open_document(std::span<const std::uint8_t> bytes, const std::optional<std::string>& password);

// The same over bytes that the caller keeps unchanged and alive for as long as
// the document (apply_ops's input), without copying them.
Outcome<Document> open_borrowed(std::span<const std::uint8_t> bytes, const std::optional<std::string>& password,
                                DamagedPageTree tree = DamagedPageTree::Refuse);

// The same over an open file, which the library reads as it needs it and which must
// stay open and unchanged for as long as the document.
Outcome<Document> open_file(std::FILE* file, const std::optional<std::string>& password,
                            DamagedPageTree tree = DamagedPageTree::Refuse);

// Writes the whole file: object streams and a cross-reference stream (version at
// least 1.5), or, after `encrypt_document`, AES-256 encrypted without object streams.
// The written file is read back, and refused when it cannot be read without a repair
// or has lost pages (every page must hang in its page tree once and be found where
// its cross-reference says; the pages' dictionaries are not parsed a second time).
Outcome<std::vector<std::uint8_t>> save_document(Document& document);

// The same into `out`, running `meanwhile` (when given) during the read-back; answers
// the size written.
Outcome<std::uint64_t> save_document_to(Document& document, OutputBytes& out, const WhileReadingBack& meanwhile = {});

// Prepares the AES-256 (revision 6) encryption the next save applies.
Status encrypt_document(Document& document, const std::string& user_password, const std::string& owner_password);

// Fills the whole buffer from the operating system's random source.
Status fill_random(std::span<std::uint8_t> buffer);

// Makes the PDF object library draw its random bytes from the same source. Idempotent.
void install_random_provider();

// Turns an error of the PDF object library (or anything thrown inside the core)
// into an OpError: password errors become "The password isn’t right.", the rest
// "The PDF couldn’t be read: {}.".
OpError map_open_error(const std::exception& error);
OpError map_current_exception();

// Runs f, turning anything it throws into an OpError.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    return map_current_exception();
  }
}

}  // namespace norvane::core
