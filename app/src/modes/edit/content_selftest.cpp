/*
 * Runs redaction, white-out and image editing on a generated sample document and checks each
 * outcome, both in the open document and in the file saved from it. Each group opens its own copy
 * of the sample through open_engine_sample, works through the edit calls a user's actions lead to,
 * and closes the document in the worker at the end. The steps within a group build on each other:
 * a later check expects the selection, image count or undo step that the earlier ones left. Values
 * are read again after a change, because lists and page texts taken before it describe the old
 * page.
 */
#include "modes/edit/content_selftest.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "base/folders.h"
#include "documents/save.h"
#include "documents/tabs.h"
#include "images_placements.h"
#include "modes/edit/edit_selftest.h"
#include "modes/edit/image_edit.h"
#include "modes/edit/page_objects.h"
#include "modes/edit/redaction.h"
#include "ops_document.h"
#include "pdf/doc_calls.h"
#include "platform/replace_file.h"
#include "sample_engine.h"
#include "sample_jpeg.h"
#include "selftest/selftest.h"
#include "view/view_search.h"

namespace norvane {

namespace fs = std::filesystem;

// The result is meant for byte searches: text inside a compressed stream could not be found in the
// file as saved. Exceptions from QPDF end here as an empty result, so a caller that looks for the
// absence of something must also check that the result is not empty.
std::vector<std::uint8_t> decompressed_bytes_without_images(std::span<const std::uint8_t> pdf) {
  try {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("check.pdf", reinterpret_cast<const char*>(pdf.data()), pdf.size());
    // Streams are always indirect objects in a PDF, so going through the object list reaches them
    // without walking the pages.
    for (QPDFObjectHandle obj : q.getAllObjects()) {
      if (!obj.isStream()) continue;
      QPDFObjectHandle subtype = obj.getDict().getKey("/Subtype");
      // The dictionary stays as it was, filter included: only the data goes.
      if (subtype.isName() && subtype.getName() == "/Image")
        obj.replaceStreamData("", obj.getDict().getKey("/Filter"), obj.getDict().getKey("/DecodeParms"));
    }
    QPDFWriter w(q);
    w.setOutputMemory();
    // This level undoes general filters such as Flate but leaves image codecs such as DCT alone;
    // with compression off as well, page content is written as plain text.
    w.setDecodeLevel(qpdf_dl_generalized);
    w.setCompressStreams(false);
    // Without this, dictionaries could be packed into object streams instead of being written one
    // by one.
    w.setObjectStreamMode(qpdf_o_disable);
    w.write();
    auto buffer = w.getBufferSharedPointer();
    // Copies the bytes out, since the buffer is released on return.
    return {buffer->getBuffer(), buffer->getBuffer() + buffer->getSize()};
  } catch (...) {
    return {};
  }
}

namespace {

bool contains(const std::string& haystack, std::string_view needle) {
  return haystack.find(needle) != std::string::npos;
}
bool bytes_contain(const std::vector<std::uint8_t>& bytes, std::string_view needle) {
  return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}
// Moves on by one byte after a match, so overlapping matches count too: "aa" is found twice in
// "aaa".
std::size_t count_in(const std::vector<std::uint8_t>& bytes, std::string_view needle) {
  std::size_t n = 0;
  for (auto it = bytes.begin(); (it = std::search(it, bytes.end(), needle.begin(), needle.end())) != bytes.end(); ++it)
    ++n;
  return n;
}

// Gives a document with only its file and mode set; view and edit state start at their defaults.
// The file is open in the worker, so the caller has to end with worker_close.
std::optional<std::unique_ptr<Doc>> open_engine_sample(SelfTestContext& ctx) {
  const std::string sample = core::build_sample_pdf();
  auto opened =
      selftest_open_fixture(ctx, std::vector<std::uint8_t>(sample.begin(), sample.end()), "engine-sample.pdf");
  if (!opened) return std::nullopt;
  auto doc = std::make_unique<Doc>();
  doc->file = std::move(opened->file);
  doc->mode = Mode::Edit;
  return doc;
}

std::string page_text(SelfTestContext& ctx, Doc& doc, std::uint64_t page) {
  return page_chars_text(*worker_page_chars(*ctx.app.worker, doc.file, page));
}

// With nothing to undo this is an empty string, which equals none of the labels the checks expect.
std::string last_label(const Doc& doc) { return doc.file.undo.empty() ? std::string() : doc.file.undo.back().label; }

bool box_matches(const PlaceBox& b, const PlaceBox& want) {
  return std::fabs(b.x0 - want.x0) < 0.5 && std::fabs(b.y0 - want.y0) < 0.5 && std::fabs(b.x1 - want.x1) < 0.5 &&
         std::fabs(b.y1 - want.y1) < 0.5;
}

std::string box_text(const PlaceBox& b) { return fmt::format("[{:.1f} {:.1f} {:.1f} {:.1f}]", b.x0, b.y0, b.x1, b.y1); }

std::string images_text(const std::vector<std::pair<std::uint64_t, PlaceBox>>& images) {
  std::string out;
  for (const auto& [op, box] : images) out += fmt::format("{}op {} {}", out.empty() ? "" : ", ", op, box_text(box));
  return "[" + out + "]";
}

std::string selection_text(const std::optional<ImageSel>& sel) {
  if (!sel) return "no selection";
  return fmt::format("op {} bbox {} rect {}", sel->op, box_text(sel->bbox), box_text(sel->rect));
}

}  // namespace

void edit_redact_self_test(SelfTestContext& ctx) {
  selftest_start_group(ctx, "Edit › Redact");
  auto opened = open_engine_sample(ctx);
  if (!opened) return;
  Doc& doc = **opened;
  PdfWorker& worker = *ctx.app.worker;

  const auto before = *worker_page_chars(worker, doc.file, 0);
  // The search state is filled in directly. The hits come from the characters just read, and both
  // query fields carry the same text, so the three agree when edit_mark_matches uses them.
  doc.view.search.query = "1234-5678";
  doc.view.search.searched_query = "1234-5678";
  doc.view.search.hits = search_find_in_page(before, 0, "1234-5678");
  const std::size_t marked = edit_mark_matches(ctx.app, doc);
  selftest_check(ctx, "Mark Matches marks the match's line box", marked == 1 && doc.edit.marks.size() == 1,
                 std::to_string(marked));
  const std::string count = edit_marked_count_text(doc.edit.marks.size());
  selftest_check(ctx, "the options count the areas", count == "1 area marked", count);

  auto applied = edit_apply_redactions(ctx.app, doc);
  const std::string shown = applied ? *applied : applied.error();
  // The marks must be gone too: they describe areas that have now been applied.
  selftest_check(ctx, "applying reports what went",
                 applied && applied->starts_with("Removed 1 word") &&
                     applied->ends_with("Save to make it permanent.") && doc.edit.marks.empty(),
                 shown);

  const auto after = *worker_page_chars(worker, doc.file, 0);
  const std::string text = page_chars_text(after);
  selftest_check(ctx, "the digits are gone from the page text",
                 !contains(text, "1234") && !contains(text, "5678") && contains(text, "Account number"),
                 debug_quoted(text));
  // Compares the first character's box of each word before and after. A word missing from either
  // reading counts as moved.
  bool kept = true;
  for (const char* word : {"Account", "Public"}) {
    auto a = text_first_char_box(before, word), b = text_first_char_box(after, word);
    kept = kept && a && b && std::fabs(a->x0 - b->x0) < 0.5f && std::fabs(a->y0 - b->y0) < 0.5f;
  }
  selftest_check(ctx, "untouched text keeps its position", kept, "moved");

  // Taken before the undo, while the redaction is still the last undo step. For worker_swap_bytes,
  // false means undo and true means redo.
  const std::string label = last_label(doc);
  auto undone = worker_swap_bytes(worker, doc.file, false);
  const std::string undone_text = page_text(ctx, doc, 0);
  selftest_check(ctx, "undo brings it back (until saved)",
                 label == "Redact" && undone && *undone && contains(undone_text, "1234-5678"),
                 label.empty() ? "no undo step" : label);
  // The save below depends on this redo: after the undo alone, the file would hold the digits
  // again.
  auto redone = worker_swap_bytes(worker, doc.file, true);
  selftest_check(ctx, "redo removes it again", redone && *redone && !contains(page_text(ctx, doc, 0), "1234"), "");

  const fs::path saved = ctx.folder / "edit-redacted.pdf";
  std::optional<StatusLine> status;
  const bool ok = save_doc_to(ctx.app, doc.file, status, saved);
  // A failed save leaves `bytes` empty, and the checks on it then fail instead of reading an older
  // file.
  const std::vector<std::uint8_t> bytes = ok ? selftest_read_file(saved) : std::vector<std::uint8_t>{};
  // Reads the text from the saved bytes, not from the open document, so the check covers what was
  // really written.
  auto texts = worker_bytes_page_texts(worker, bytes, std::nullopt);
  selftest_check(ctx, "the saved file reads back without the digits (PDFium)",
                 ok && texts && texts->page_count == 2 && texts->texts.size() == 2 &&
                     !contains(texts->texts[0], "1234") && contains(texts->texts[0], "Account number") &&
                     contains(texts->texts[0], "Public"),
                 selftest_debug_page_texts(texts));
  const auto plain = decompressed_bytes_without_images(bytes);
  // The test for empty comes first because a file that could not be parsed would otherwise pass as
  // one without the digits.
  selftest_check(ctx, "the digits aren't anywhere in the file's bytes, even decompressed",
                 !plain.empty() && !bytes_contain(plain, "1234") && !bytes_contain(plain, "5678"),
                 std::to_string(plain.size()));
  worker_close(worker, doc.file.id);
}

void edit_images_self_test(SelfTestContext& ctx) {
  selftest_start_group(ctx, "Edit › Whiteout and images");
  auto opened = open_engine_sample(ctx);
  if (!opened) return;
  Doc& doc = **opened;
  AppShared& app = ctx.app;
  PdfWorker& worker = *app.worker;
  // Lists the images afresh on each call; `now` below has to be renewed after every change.
  const auto images = [&] { return edit_page_images(app, doc, 0); };

  // White-out.
  auto white = edit_whiteout(app, doc, 0, {70, 690, 180, 720});
  auto current = worker_save_bytes(worker, doc.file.id);
  const auto plain = decompressed_bytes_without_images(current ? *current : std::vector<std::uint8_t>{});
  // The operator "rg" sets the fill colour, here white. It stands in the page's content stream,
  // hence the search in the decompressed bytes.
  selftest_check(ctx, "whiteout paints a white rectangle",
                 !white && bytes_contain(plain, "1.0000 1.0000 1.0000 rg") && last_label(doc) == "Whiteout",
                 white.value_or("Ok(())"));
  selftest_check(ctx, "whiteout covers but doesn't remove the text", contains(page_text(ctx, doc, 0), "Account number"),
                 "");
  const auto listed = images();
  selftest_check(ctx, "inspection finds the page's 2 images", listed.size() == 2, images_text(listed));

  // A click with the Image tool at (400, 450): the topmost image under it.
  doc.edit.tool = EditTool::Image;
  doc.edit.selection.reset();
  if (PageObjectsRef objects = edit_page_objects(edit_doc_ref(app, doc), 0)) {
    // Goes from the last image to the first and stops at the first hit, so of two images that
    // overlap the later one in the list is selected. Edges count as inside.
    for (auto it = objects->images.rbegin(); it != objects->images.rend(); ++it) {
      const PlaceBox b{it->bbox[0], it->bbox[1], it->bbox[2], it->bbox[3]};
      if (b.x0 <= 400 && 400 <= b.x1 && b.y0 <= 450 && 450 <= b.y1) {
        const core::Matrix& m = it->matrix;
        // `bbox` and `rect` start out equal. A drag is then played by changing `rect` alone:
        // `bbox` tells where the image is, `rect` where it should go.
        doc.edit.selection = ImageSel{0, it->op_index, {m.a, m.b, m.c, m.d, m.e, m.f}, b, b, doc.file.version};
        break;
      }
    }
  }
  selftest_check(ctx, "a click selects the image under it",
                 doc.edit.selection && box_matches(doc.edit.selection->bbox, {300, 400, 500, 500}),
                 selection_text(doc.edit.selection));

  // Still 200 by 100, like the box selected above, but shifted by -100 and -50, so this is a pure
  // move. The check also wants the selection's own `bbox` to have followed, as the next steps
  // start from it.
  const PlaceBox moved{200, 350, 400, 450};
  if (doc.edit.selection) doc.edit.selection->rect = moved;
  edit_move_resize_image(app, doc);
  auto now = images();
  selftest_check(ctx, "dragging moves it (move_image)",
                 now.size() == 2 && (box_matches(now[0].second, moved) || box_matches(now[1].second, moved)) &&
                     doc.edit.selection && box_matches(doc.edit.selection->bbox, moved),
                 images_text(now));

  // Half the width and height with the corner at (200, 350) kept, so the step must be labelled as
  // a resize.
  const PlaceBox smaller{200, 350, 300, 400};
  if (doc.edit.selection) doc.edit.selection->rect = smaller;
  edit_move_resize_image(app, doc);
  now = images();
  selftest_check(ctx, "a corner resizes it",
                 std::any_of(now.begin(), now.end(), [&](const auto& im) { return box_matches(im.second, smaller); }) &&
                     last_label(doc) == "Resize Image",
                 images_text(now));

  edit_rotate_image(app, doc);
  // The turn keeps the centre, (250, 375), and swaps the sides: 100 by 50 becomes 50 by 100,
  // giving 225 to 275 across and 325 to 425 up.
  selftest_check(ctx, "Rotate turns it a quarter",
                 doc.edit.selection && box_matches(doc.edit.selection->bbox, {225, 325, 275, 425}),
                 selection_text(doc.edit.selection));

  doc.edit.tool = EditTool::Image;
  // Deleting is held back while a drag is under way and needs a selection. Afterwards the
  // selection must be empty, since its image no longer exists.
  if (doc.edit.selection && !edit_dragging(doc.edit)) edit_delete_image(app, doc);
  now = images();
  selftest_check(ctx, "Delete removes it (delete_image)", now.size() == 1 && !doc.edit.selection, images_text(now));

  // A PNG with partial transparency, placed as raw pixels.
  const fs::path png = ctx.folder / "edit-add.png";
  {
    std::vector<std::uint8_t> rgba(60 * 30 * 4);
    // The alpha of 200 out of 255 makes the picture partly transparent.
    for (std::size_t i = 0; i < rgba.size(); i += 4)
      rgba[i] = 30, rgba[i + 1] = 140, rgba[i + 2] = 120, rgba[i + 3] = 200;
    const auto bytes = selftest_rgb_png(60, 30, rgba, true);
    (void)platform::replace_file(png, bytes);
  }
  // The image is centred on the given point and 60 wide; its 60 by 30 pixels make it 30 high.
  // Around (100, 200) that gives 70 to 130 and 185 to 215.
  auto added = edit_add_image(app, doc, png, 0, std::array<double, 2>{100, 200}, 60.0);
  const std::optional<ImageSel> picked = doc.edit.selection;
  now = images();
  selftest_check(ctx, "Add Image places a PNG (as RGBA) and selects it",
                 !added && now.size() == 2 && picked && box_matches(picked->bbox, {70, 185, 130, 215}),
                 added.value_or("Ok(())") + " " + selection_text(picked));

  std::size_t leftovers = 0;
  std::error_code ec;
  // Runs after edit_add_image has returned, when the raw pixel file has served its purpose.
  for (const auto& e : fs::directory_iterator(temp_dir(), ec))
    if (e.path().extension() == ".rgba") ++leftovers;
  selftest_check(ctx, "its temporary RGBA file is removed", leftovers == 0, std::to_string(leftovers));

  // A JPEG stays JPEG.
  const fs::path jpg = ctx.folder / "edit-add.jpg";
  {
    std::vector<std::uint8_t> rgb(80 * 40 * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = 60, rgb[i + 2] = 30;
    const auto jpeg = core::jpeg_encode(rgb, 80, 40, 3, 90);
    if (jpeg) (void)platform::replace_file(jpg, std::vector<std::uint8_t>(jpeg->begin(), jpeg->end()));
  }
  // The helper keeps image dictionaries, so an embedded JPEG still shows its DCTDecode filter name
  // though its data is gone. Counting before and after makes the check independent of how many
  // JPEGs the sample already has.
  auto bytes_now = worker_save_bytes(worker, doc.file.id);
  const std::size_t dct_before =
      count_in(decompressed_bytes_without_images(bytes_now ? *bytes_now : std::vector<std::uint8_t>{}), "DCTDecode");
  auto jpeg_added = edit_add_image(app, doc, jpg, 0, std::nullopt, std::nullopt);
  bytes_now = worker_save_bytes(worker, doc.file.id);
  const std::size_t dct_after =
      count_in(decompressed_bytes_without_images(bytes_now ? *bytes_now : std::vector<std::uint8_t>{}), "DCTDecode");
  now = images();
  // One more filter name shows that the JPEG went in with its own coding; had it been stored as
  // raw pixels, the count would have stayed the same.
  selftest_check(ctx, "a JPEG is kept as JPEG", !jpeg_added && now.size() == 3 && dct_after == dct_before + 1,
                 fmt::format("{} {} → {}", jpeg_added.value_or("Ok(())"), dct_before, dct_after));

  const fs::path saved = ctx.folder / "edit-images.pdf";
  std::optional<StatusLine> status;
  const bool ok = save_doc_to(app, doc.file, status, saved);
  // Stays empty when saving, opening or listing fails, and an empty optional never equals 3, so
  // each of these fails the check.
  std::optional<std::size_t> reread;
  if (ok) {
    const auto file = selftest_read_file(saved);
    auto parsed = core::open_document(file, std::nullopt);
    if (parsed.ok()) {
      auto objects = core::list_page_images(*parsed.value().pdf, 0);
      if (objects.ok()) reread = objects.value().images.size();
    }
  }
  selftest_check(ctx, "the saved file has the images (engine re-read)", reread == std::size_t{3},
                 reread ? std::to_string(*reread) : std::string("the file couldn't be listed"));

  // Saving must not have used up the undo steps: this undo takes back the JPEG, from three images
  // to two.
  auto undone = worker_swap_bytes(worker, doc.file, false);
  now = images();
  selftest_check(ctx, "undo takes the last image away again", undone && *undone && now.size() == 2, images_text(now));
  worker_close(worker, doc.file.id);
}

}  // namespace norvane
