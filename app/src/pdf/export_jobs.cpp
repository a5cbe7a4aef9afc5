#include "pdf/export_jobs.h"
#include "pdf/content_guard.h"

#include "pages_copy.h"
#include "pdf/doc.h"
#include "pdf/page_image.h"

namespace norvane {

namespace {
inline constexpr int kFlattenFail = 0;
inline constexpr int kFlatNormalDisplay = 0;
}  // namespace

Expected<std::vector<std::uint8_t>> flatten_job(Engine& engine, std::uint64_t id) {
  Expected<OpenDoc*> found = engine_doc(engine, id);
  if (!found) return unexpected(std::move(found.error()));
  // A page the document counts but can't load would be written as it is, pointing at
  // what the file lacks (or left out by the rewriting below): the copy is refused.
  {
    const OpenDoc& source = **found;
    const Pdfium& pdfium = engine.pdfium;
    const std::uint64_t count = pdfium_page_count(pdfium, source.doc);
    for (std::uint64_t index = 0; index < count; ++index) {
      if (!page_loads(pdfium, source.doc, index))
        return unexpected(damaged_page_sentence(index, "make the copy again"));
    }
  }
  Expected<std::vector<std::uint8_t>> saved = engine_save_bytes(**found);
  if (!saved) return unexpected(std::move(saved.error()));
  // Flattening reads only the page's own boxes and resources (a page without them
  // would come out US Letter, its inherited fonts lost): in the copy, every page
  // holds what it inherits from the page tree first. A file the core can't read is
  // flattened as it is.
  if (auto own = core::pages_with_own_attributes(*saved); own && own.value()) saved = std::move(*own.value());
  Expected<std::unique_ptr<OpenDoc>> copy = engine_load_bytes(engine.pdfium, std::move(*saved), std::nullopt);
  if (!copy) return unexpected(std::move(copy.error()));
  const Pdfium& pdfium = engine.pdfium;
  engine_mark_changed(**copy);  // flattened below: only a save gives its bytes
  const OpenDoc& doc = **copy;

  // Drawing each page once first gives every field and annotation its appearance, so
  // the flattening has something to draw into the page.
  const std::uint64_t pages = pdfium_page_count(pdfium, doc.doc);
  for (std::uint64_t i = 0; i < pages; ++i) (void)render_page_image(doc, i, 0.25f);

  for (int index = 0;; ++index) {
    if (static_cast<std::uint64_t>(index) < pages) {
      if (auto held = engine_page_held_back(doc, static_cast<std::uint64_t>(index)))
        return unexpected(std::move(*held));
    }
    FPDF_PAGE page = pdfium.FPDF_LoadPage(doc.doc, index);
    if (!page) {
      // A page counted but not loaded would be written as it is, pointing at what the
      // file lacks: the copy is refused rather than made without it.
      if (static_cast<std::uint64_t>(index) < pages)
        return unexpected(damaged_page_sentence(static_cast<std::uint64_t>(index), "make the copy again"));
      break;
    }
    PageCloser closer{pdfium, page};
    if (pdfium.FPDFPage_Flatten(page, kFlatNormalDisplay) == kFlattenFail)
      return unexpected("Page " + std::to_string(index + 1) + " couldn’t be flattened.");
  }
  Expected<std::vector<std::uint8_t>> flattened = engine_save_bytes(doc);
  if (!flattened) return unexpected(std::move(flattened.error()));
  Expected<std::unique_ptr<OpenDoc>> test = engine_load_bytes(pdfium, *flattened, std::nullopt);
  if (!test) return unexpected(std::move(test.error()));
  return flattened;
}

Expected<FlattenCheck> export_test_job(Engine& engine, std::vector<std::uint8_t> bytes) {
  Expected<std::unique_ptr<OpenDoc>> loaded = engine_load_bytes(engine.pdfium, std::move(bytes), std::nullopt);
  if (!loaded) return unexpected(std::move(loaded.error()));
  const Pdfium& pdfium = engine.pdfium;
  const OpenDoc& doc = **loaded;
  FlattenCheck check;
  for (int index = 0;; ++index) {
    FPDF_PAGE page = pdfium.FPDF_LoadPage(doc.doc, index);
    if (!page) break;
    PageCloser closer{pdfium, page};
    check.annotation_count += pdfium.FPDFPage_GetAnnotCount(page);
  }
  Expected<RgbImage> picture = render_page_image(doc, 0, 1.0f);
  if (!picture) return unexpected(std::move(picture.error()));
  std::uint64_t yellow = 0;
  const std::vector<std::uint8_t>& px = picture->pixels;
  for (std::size_t i = 0; i + 2 < px.size(); i += 3) {
    if (px[i] > 200 && px[i + 1] > 200 && px[i + 2] < 140) ++yellow;
  }
  check.highlight_visible = yellow > 50;
  check.first_page_text = page_chars_text(page_chars(doc, 0));
  return check;
}

std::uint64_t export_test_annots_job(Engine& engine, std::uint64_t id) {
  Expected<OpenDoc*> found = engine_doc(engine, id);
  if (!found) return 0;
  const Pdfium& pdfium = engine.pdfium;
  FPDF_PAGE page = pdfium.FPDF_LoadPage((*found)->doc, 0);
  if (!page) return 0;
  PageCloser closer{pdfium, page};
  const int count = pdfium.FPDFPage_GetAnnotCount(page);
  return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

}  // namespace norvane
