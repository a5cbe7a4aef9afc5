#include <algorithm>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include "ops_document.h"
#include "page_tree_rebuild.h"
#include "save_compact.h"

namespace norvane::core {

namespace {

// Loads the document through `process` (the library's reading of bytes or of a file
// that outlive the document).
template <class Process>
Outcome<Document> open_with(Document doc, const std::optional<std::string>& password, DamagedPageTree tree,
                            Process&& process) {
  install_random_provider();
  try {
    doc.pdf = QPDF::create();
    doc.pdf->setSuppressWarnings(true);
    // The library decrypts while it loads, trying the password (or the empty one) as
    // user and owner password; a refusal is reported as its password error.
    process(*doc.pdf, password ? password->c_str() : nullptr);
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
    bool has_pages = false;
    // A tree too deep for the library's reading of the pages is refused before it is
    // read, or built anew as a damaged one.
    const bool too_deep = page_tree_too_deep(*doc.pdf);
    if (too_deep && tree == DamagedPageTree::Refuse) return core_error("pdf", kPageTreeTooDeep);
    try {
      if (!too_deep) has_pages = !doc.pdf->getAllPages().empty();
    } catch (...) {
      if (tree == DamagedPageTree::Refuse) throw;
    }
    if (!has_pages && tree == DamagedPageTree::Rebuild) has_pages = rebuild_page_tree(*doc.pdf);
    if (!has_pages) return core_error("pdf", "This PDF has no pages.");
  } catch (...) {
    return map_current_exception();
  }
  return doc;
}

Outcome<Document> open_in_place(Document doc, std::span<const std::uint8_t> bytes,
                                const std::optional<std::string>& password, DamagedPageTree tree) {
  doc.input_size = bytes.size();
  return open_with(std::move(doc), password, tree, [bytes](QPDF& pdf, const char* pass) {
    pdf.processMemoryFile("document", reinterpret_cast<const char*>(bytes.data()), bytes.size(), pass);
  });
}

// Which files a save packs from a plain write (save_compact.h). The plain file is held
// whole beside the packed one: that costs little beside the library's own copy of a file
// of many small objects, where the packing saves the most, but doubles the memory a file
// of a few large streams (scanned pages, photographs) needs, for which the library's
// compact writer, writing straight into the output, costs hardly more time. So a file
// is packed when it is not larger than this...
constexpr std::size_t kPackedSaveLimit = std::size_t{256} << 20;
// ...and its objects take at most this many bytes each on average in the file it was read
// from (a file whose size is not known is left to the library's writer).
constexpr std::size_t kPackedBytesPerObject = 4096;

bool packs(Document& doc) {
  if (doc.encryption || doc.input_size == 0 || doc.input_size > kPackedSaveLimit) return false;
  return doc.input_size / std::max<std::size_t>(doc.pdf->getObjectCount(), 1) <= kPackedBytesPerObject;
}

// The writer's output, appended straight to the output: no buffer of the whole file
// is copied once more at the end.
class OutputPipeline : public Pipeline {
 public:
  explicit OutputPipeline(OutputBytes& out) : Pipeline("output bytes", nullptr), out_(out) {}
  void write(unsigned char const* data, size_t len) override {
    out_.append({data, len});
    count += len;
  }
  void finish() override {}

  std::uint64_t count = 0;

 private:
  OutputBytes& out_;
};

}  // namespace

Outcome<Document> open_document(std::span<const std::uint8_t> bytes, const std::optional<std::string>& password) {
  Document doc;
  doc.bytes.assign(bytes.begin(), bytes.end());
  const std::span<const std::uint8_t> own(doc.bytes);  // the vector's storage moves with the document
  return open_in_place(std::move(doc), own, password, DamagedPageTree::Refuse);
}

Outcome<Document> open_borrowed(std::span<const std::uint8_t> bytes, const std::optional<std::string>& password,
                                DamagedPageTree tree) {
  return open_in_place(Document{}, bytes, password, tree);
}

VectorOutput::VectorOutput(std::size_t expected) { bytes.reserve(expected + expected / 8 + 65536); }

void VectorOutput::append(std::span<const std::uint8_t> more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

std::span<const std::uint8_t> VectorOutput::written() { return bytes; }

Outcome<Document> open_file(std::FILE* file, const std::optional<std::string>& password, DamagedPageTree tree) {
  Document doc;
  // Its size, where the file can tell it: the save's way of writing depends on it.
  if (const off_t at = ftello(file); at >= 0 && fseeko(file, 0, SEEK_END) == 0) {
    const off_t end = ftello(file);
    if (fseeko(file, at, SEEK_SET) != 0)
      return core_error("pdf", "The PDF couldn’t be read: its file can’t be read again.");
    if (end > 0) doc.input_size = static_cast<std::size_t>(end);
  }
  return open_with(std::move(doc), password, tree,
                   [file](QPDF& pdf, const char* pass) { pdf.processFile("document", file, false, pass); });
}

namespace {

// The object numbers an object stream's header lists, read from its decoded data.
std::optional<std::set<int>> listed_in_stream(QPDFObjectHandle stream) {
  if (!stream.isStream()) return std::nullopt;
  QPDFObjectHandle dict = stream.getDict();
  QPDFObjectHandle count = dict.getKey("/N");
  QPDFObjectHandle first = dict.getKey("/First");
  if (!count.isInteger() || !first.isInteger() || count.getIntValue() < 0 || first.getIntValue() < 0)
    return std::nullopt;
  std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
  const auto header_end = static_cast<std::size_t>(first.getIntValue());
  if (header_end > data->getSize()) return std::nullopt;
  std::istringstream header(std::string(reinterpret_cast<const char*>(data->getBuffer()), header_end));
  std::set<int> listed;
  for (long long i = 0, n = count.getIntValue(); i < n; ++i) {
    long long number = 0, offset = 0;
    if (!(header >> number >> offset) || offset < 0 || static_cast<std::size_t>(offset) + header_end > data->getSize())
      return std::nullopt;
    listed.insert(static_cast<int>(number));
  }
  return listed;
}

// Reads the written file back without the library's repair of damaged files: its
// cross-reference and trailer, the catalog, the nodes of the page tree, and where every
// page `written` names lies. Each page must hang in the tree exactly once, and be found
// where the cross-reference says: at an offset where its object begins, or listed by an
// object stream that is itself found and decodes. A file that only a repair could open,
// or one that lost pages, is not handed on as saved. The pages' own dictionaries are not
// parsed again: the writer made them from the objects it was given, and reading them
// back would cost a second reading of the whole file.
std::optional<std::string> unreadable_output(std::span<const std::uint8_t> bytes, const std::set<QPDFObjGen>& written,
                                             const std::string& password) {
  try {
    std::shared_ptr<QPDF> back = QPDF::create();
    back->setSuppressWarnings(true);
    back->setAttemptRecovery(false);
    back->processMemoryFile("saved", reinterpret_cast<const char*>(bytes.data()), bytes.size(), password.c_str());
    QPDFObjectHandle trailer = back->getTrailer();
    if (!trailer.getKey("/Size").isInteger()) return "the trailer has no Size";
    if (!trailer.getKey("/Root").isIndirect()) return "the catalog is not an object of its own";
    const std::map<QPDFObjGen, QPDFXRefEntry> xref = back->getXRefTable();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::set<QPDFObjGen> found;
    std::map<int, std::vector<int>> in_streams;  // object stream: the pages it holds
    std::set<QPDFObjGen> nodes;
    std::vector<QPDFObjectHandle> pending{back->getRoot().getKey("/Pages")};
    while (!pending.empty()) {
      QPDFObjectHandle node = pending.back();
      pending.pop_back();
      if (node.isIndirect() && written.count(node.getObjGen())) {
        const QPDFObjGen og = node.getObjGen();
        if (!found.insert(og).second) return "a page is listed twice";
        auto entry = xref.find(og);
        if (entry == xref.end()) return "page object " + og.unparse(' ') + " is missing";
        if (entry->second.getType() == 1) {
          const auto at = static_cast<std::size_t>(entry->second.getOffset());
          const std::string head = og.unparse(' ') + " obj";
          if (at >= text.size() || text.substr(at, head.size()) != head)
            return "page object " + og.unparse(' ') + " is not where the cross-reference says";
        } else if (entry->second.getType() == 2) {
          in_streams[entry->second.getObjStreamNumber()].push_back(og.getObj());
        } else {
          return "page object " + og.unparse(' ') + " is missing";
        }
        continue;
      }
      if (node.isIndirect() && !nodes.insert(node.getObjGen()).second) return "the page tree loops";
      QPDFObjectHandle kids = node.isDictionary() ? node.getKey("/Kids") : QPDFObjectHandle();
      if (!kids.isArray()) return "the page tree has a node that is neither a page nor a list of pages";
      for (QPDFObjectHandle kid : kids.aitems()) pending.push_back(kid);
    }
    if (found.size() != written.size())
      return std::to_string(found.size()) + " of " + std::to_string(written.size()) + " pages read back";
    for (const auto& [number, pages] : in_streams) {
      auto entry = xref.find(QPDFObjGen(number, 0));
      if (entry == xref.end() || entry->second.getType() != 1) return "an object stream of pages is missing";
      std::optional<std::set<int>> listed = listed_in_stream(back->getObjectByID(number, 0));
      if (!listed) return "an object stream of pages can’t be read";
      for (int page : pages) {
        if (!listed->count(page)) return "page object " + std::to_string(page) + " is not in its object stream";
      }
    }
    return std::nullopt;
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace

Outcome<std::vector<std::uint8_t>> save_document(Document& doc) {
  VectorOutput out(doc.input_size);
  auto saved = save_document_to(doc, out);
  if (!saved) return saved.error();
  return std::move(out.bytes);
}

Outcome<std::uint64_t> save_document_to(Document& doc, OutputBytes& out, const WhileReadingBack& meanwhile) {
  try {
    // A damaged file can be read without a Size in its trailer, or with the
    // catalog written into the trailer itself. The writer fills in the right Size
    // only when the key is there (a cross-reference stream without it cannot be
    // read at all), and readers find the catalog only through a reference.
    QPDFObjectHandle trailer = doc.pdf->getTrailer();
    trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0));
    if (QPDFObjectHandle root = trailer.getKey("/Root"); root.isDictionary() && !root.isIndirect()) {
      trailer.replaceKey("/Root", doc.pdf->makeIndirectObject(root));
    }
    // Only objects reachable from the trailer are written: this is where unreachable
    // objects leave the file. Objects other than streams go into object streams (at
    // most 100 each) and the cross-reference becomes a stream; both need version 1.5.
    // An encrypted file keeps its objects apart. `writer` is the one whose numbering
    // the file has.
    std::optional<QPDFWriter> writer;
    std::uint64_t count = 0;
    if (packs(doc)) {
      // Written plainly, then packed; a plain file the packing does not take is written
      // again by the library's own compact writer.
      VectorOutput plain(doc.input_size);
      OutputPipeline plain_pipeline(plain);
      writer.emplace(*doc.pdf);
      writer->setOutputPipeline(&plain_pipeline);
      writer->setPreserveEncryption(false);
      writer->setObjectStreamMode(qpdf_o_disable);
      writer->setMinimumPDFVersion("1.5");
      writer->write();
      if (std::optional<std::uint64_t> packed = pack_object_streams(plain.bytes, writer->getWrittenXRefTable(), out)) {
        count = *packed;
      } else {
        writer.reset();
      }
    }
    if (!writer) {
      OutputPipeline pipeline(out);
      writer.emplace(*doc.pdf);
      writer->setOutputPipeline(&pipeline);
      writer->setPreserveEncryption(false);
      if (doc.encryption) {
        writer->setObjectStreamMode(qpdf_o_disable);
        writer->copyEncryptionParameters(*doc.encryption);
      } else {
        writer->setObjectStreamMode(qpdf_o_generate);
        writer->setMinimumPDFVersion("1.5");
      }
      writer->write();
      count = pipeline.count;
    }
    // Counted only, for a size: nothing was kept to read back.
    if (!out.keeps()) return count;
    // The pages under the numbers the writer gave them.
    std::set<QPDFObjGen> pages;
    for (const QPDFObjectHandle& page : doc.pdf->getAllPages()) {
      const QPDFObjGen og = writer->getRenumberedObjGen(page.getObjGen());
      if (og.getObj() == 0 || !pages.insert(og).second) {
        return core_error("write", "The edited PDF couldn’t be read back: a page was not written.");
      }
    }
    const std::span<const std::uint8_t> written = out.written();
    const std::string password = doc.encryption ? doc.encryption_password : std::string();
    auto read_back = [written, &pages, &password] { return unreadable_output(written, pages, password); };
    std::optional<std::string> fault;
    if (meanwhile) {
      std::future<std::optional<std::string>> checked;
      try {
        checked = std::async(std::launch::async, read_back);
      } catch (const std::system_error&) {
        // No thread to spare: one after the other.
      }
      meanwhile(written);  // should it throw, the read-back is waited for as its future goes
      fault = checked.valid() ? checked.get() : read_back();
    } else {
      fault = read_back();
    }
    if (fault) {
      return core_error("write", "The edited PDF couldn’t be read back: " + *fault + ".");
    }
    return static_cast<std::uint64_t>(written.size());
  } catch (const std::exception& e) {
    return core_error("write", e.what());
  } catch (...) {
    return core_error("write", "The PDF couldn’t be written.");
  }
}

}  // namespace norvane::core
