// One page of a PDF read straight from the file's bytes: the page is found through the
// cross-reference sections and the page tree's counts, and the library is handed a
// table of only the objects the page reaches (its content, resources and parents), so
// that looking at one page of a long file costs what the page holds, not a reading of
// the whole file's table and page list.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace norvane::core {

namespace page_local {
struct Sections;
}

class PageLocalReader {
 public:
  // Null when the file is not one this reads directly: no cross-reference section
  // where its end says, an encrypted file, or sections this does not follow. The bytes
  // must outlive the reader and the pages it gives.
  static std::unique_ptr<PageLocalReader> open(std::span<const std::uint8_t> bytes);
  ~PageLocalReader();
  PageLocalReader(const PageLocalReader&) = delete;
  PageLocalReader& operator=(const PageLocalReader&) = delete;

  // The page count the root of the page tree gives (none when it gives none).
  std::optional<std::uint64_t> page_count() const;

  struct Page {
    std::shared_ptr<QPDF> pdf;
    QPDFObjectHandle page;
    // Whether an annotation of the page has a dictionary too large to read (a point list
    // of millions of numbers, say): it is left out, read as null, and what the page costs
    // to draw is not known.
    bool large_annotation = false;
  };
  // Whether the page tree, walked from its root, lists among a node's kids a node above
  // it (a kid that leads back to the root, say), reading only the tree's nodes and the
  // dictionaries of the pages they list. PDFium then counts a page the tree comes back
  // to in place of the one listed there. None when the tree can't be read this way.
  std::optional<bool> tree_loops() const;

  // Page `index` of the tree (found as PDFium finds it, by the nodes' page counts) in a
  // document that sees only the page, its parents, and what its content, resources
  // and parents' resources reach. None when the page can't be found or read this way,
  // or when an object the page reaches could not be listed: read the whole file then.
  std::optional<Page> page(std::uint64_t index) const;
  // The pages at these indexes in one document that sees what all of them reach, each
  // as `page` gives it (none where `page` gives none): reading a run of pages so costs
  // one opening and one reading of what they share. None for all of them when what they
  // reach together is past what one page may reach.
  std::vector<std::optional<Page>> pages(std::span<const std::uint64_t> indexes) const;

 private:
  explicit PageLocalReader(std::unique_ptr<page_local::Sections> sections);
  std::unique_ptr<page_local::Sections> sections_;
};

}  // namespace norvane::core
