// Self-test groups "Fill & Sign: saved signatures" and "Fill & Sign: placing": the
// three ways a signature is made, the store of kept and one-time signatures, and
// signatures, ticks, dates and text placed on the membership form and read back.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/folders.h"
#include "documents/save.h"
#include "images_placements.h"
#include "modes/fill/fill_form.h"
#include "modes/fill/fill_place.h"
#include "modes/fill/sig_maker.h"
#include "modes/fill/sig_store.h"
#include "ops_document.h"
#include "pdf/form_test_jobs.h"
#include "selftest/selftest.h"

namespace norvane {

namespace fs = std::filesystem;

namespace {

// What the first group hands on to the placing and the clean-up. kept_count is the size of the
// list before anything was added, and the clean-up must bring the list back to it. A signature
// that couldn't be made or saved stays empty.
struct Made {
  std::size_t kept_count = 0;
  std::optional<Sig> typed, drawn, once;
};

// Pixels are four bytes with alpha last, so the count starts at index 3 and steps by 4. The limit
// itself doesn't count, and a missing picture gives 0.
std::size_t pixels_above(const std::optional<RgbaPicture>& p, std::uint8_t alpha) {
  if (!p) return 0;
  std::size_t n = 0;
  for (std::size_t i = 3; i < p->pixels.size(); i += 4)
    if (p->pixels[i] > alpha) ++n;
  return n;
}

std::size_t transparent_pixels(const RgbaPicture& p) {
  std::size_t n = 0;
  for (std::size_t i = 3; i < p.pixels.size(); i += 4)
    if (p.pixels[i] == 0) ++n;
  return n;
}

// Compares whole path components and not text, so /data/signatures-old is not inside
// /data/signatures. Both paths are normalized first, which resolves ".." parts by spelling alone,
// without looking at the disk.
bool inside(const fs::path& path, const fs::path& folder) {
  auto p = path.lexically_normal(), f = folder.lexically_normal();
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    // A folder written with a closing slash ends in an empty component, which has no partner in
    // the path and is passed over.
    if (fi->empty()) continue;
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

// The overload with an error code doesn't throw, and a path that can't be examined counts as
// missing.
bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The scan: light paper with a wavy dark line four rows thick.
std::vector<std::uint8_t> scan_pixels() {
  constexpr std::uint32_t w = 400, h = 120;
  std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
    rgb[i * 3] = 250;
    rgb[i * 3 + 1] = 248;
    rgb[i * 3 + 2] = 240;
  }
  for (std::uint32_t x = 40; x < 360; ++x) {
    const float wave = 25.0f * std::sin(static_cast<float>(x) / 30.0f);
    // The sine's negative half is flattened to 0, because a negative float can't be converted to
    // an unsigned number. The line therefore starts between rows 60 and 85 and ends at row 88 at
    // the lowest, inside the 120 rows.
    const std::uint32_t y0 = 60 + (wave > 0 ? static_cast<std::uint32_t>(wave) : 0);
    for (std::uint32_t y = y0; y <= y0 + 3; ++y) {
      std::uint8_t* p = rgb.data() + (std::size_t{y} * w + x) * 3;
      p[0] = 20;
      p[1] = 20;
      p[2] = 60;
    }
  }
  return rgb;
}

// Makes a typed, a drawn and a one-time signature, and checks how each is stored. The returned ids
// are still needed afterwards, because the kept ones stay in the user's data folder until
// delete_made removes them.
Made saved_signatures(SelfTestContext& ctx, std::string_view test_name) {
  selftest_start_group(ctx, "Fill & Sign: saved signatures");
  Made made;
  sig_list_reload();
  // Taken after a reload and before any save, so signatures the user already has are part of the
  // baseline.
  made.kept_count = sig_list().size();

  const auto& fonts = sig_handwriting_fonts();
  std::optional<RgbaPicture> typed;
  // Without a handwriting font typed stays empty, which fails the next check but lets the drawn
  // signature go on.
  if (!fonts.empty()) typed = sig_render_typed(*ctx.app.worker, test_name, fonts[0].path);
  std::string font_names;
  for (const auto& f : fonts) font_names += (font_names.empty() ? "" : ", ") + f.name;
  selftest_check(
      ctx, "a typed name is drawn in a handwriting font",
      typed && pixels_above(typed, 60) > 400 && typed->width > typed->height,
      fmt::format("{} fonts [{}]", typed ? fmt::format("{}×{}", typed->width, typed->height) : "none", font_names));

  const auto drawn = sig_strokes_to_image(sig_sample_strokes(), kInkRgb[0], kInkRgb[1], kInkRgb[2], 3.0f);
  selftest_check(ctx, "drawn strokes become a transparent picture cut to the ink",
                 drawn && !drawn->pixels.empty() && pixels_above(drawn, 60) > 400 && transparent_pixels(*drawn) > 0,
                 "");

  // The typed signature is saved before the drawn one, so with the newest first the drawn one must
  // head the list.
  if (typed) made.typed = sig_save(*typed, "type", true);
  if (drawn) {
    made.drawn = sig_save(*drawn, "draw", true);
    // The same picture as the kept one, but with the last argument false, so the two differ in how
    // they are stored.
    made.once = sig_save(*drawn, "draw", false);
  }
  sig_list_reload();
  const std::vector<Sig> list = sig_list();
  const auto index = selftest_read_file(signatures_dir() / "index.json");
  const std::string index_text(index.begin(), index.end());
  // Needs a saved signature, a path inside the signatures folder and a file really there. It also
  // shows that the optional holds a value, so the check below can use made.typed and made.drawn
  // after it.
  auto kept_ok = [&](const std::optional<Sig>& s) {
    return s && inside(sig_file_path(s->id), signatures_dir()) && file_exists(sig_file_path(s->id));
  };
  selftest_check(ctx, "kept signatures are PNGs in the data folder, listed newest first",
                 kept_ok(made.typed) && kept_ok(made.drawn) && list.size() == made.kept_count + 2 &&
                     list.front().id == made.drawn->id && index_text.find(made.typed->id) != std::string::npos,
                 fmt::format("{} saved", list.size()));
  // Compared by id, since the one-time picture and the kept drawn one have the same content.
  const bool once_listed =
      made.once && std::any_of(list.begin(), list.end(), [&](const Sig& s) { return s.id == made.once->id; });
  selftest_check(ctx, "“Keep for next time” off: a one-time picture, not listed",
                 made.once && file_exists(sig_file_path(made.once->id)) &&
                     !inside(sig_file_path(made.once->id), signatures_dir()) && !once_listed,
                 "");

  std::optional<RgbaPicture> read_back;
  if (made.drawn) read_back = sig_load_image(*made.drawn);
  selftest_check(
      ctx, "a saved signature reads back the same size",
      made.drawn && read_back && drawn && read_back->width == drawn->width && read_back->height == drawn->height, "");

  const fs::path scan = ctx.folder / "scan.png";
  // Must be given the same width and height that scan_pixels uses, because the encoder reads the
  // buffer by these numbers.
  const auto png = selftest_rgb_png(400, 120, scan_pixels());
  {
    std::error_code ec;
    fs::create_directories(ctx.folder, ec);
    std::FILE* f = std::fopen(scan.c_str(), "wb");
    if (f) {
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
    }
  }
  const auto loaded = sig_load_picture(scan);
  const std::size_t count = loaded ? std::size_t{loaded->width} * loaded->height : 0;
  // The line covers 320 columns of four rows, 1280 of the 48000 pixels, so well over half the
  // picture should turn clear. The second condition makes sure that the ink itself stays opaque.
  selftest_check(ctx, "a scanned signature's paper becomes transparent",
                 loaded && count > 0 && transparent_pixels(*loaded) > count / 2 && pixels_above(loaded, 200) > 500, "");
  return made;
}

struct ImageBox {
  double left, bottom, right, top;
};

// Saved bytes are opened again in the engine core, so the boxes come from the written page and not
// from the editing state. It looks at the first page, and any failure gives an empty list.
std::vector<ImageBox> engine_page_image_boxes(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return {};
  auto doc = core::open_document(bytes, std::nullopt);
  if (!doc) return {};
  auto objects = core::list_page_images(*doc.value().pdf, 0);
  if (!objects) return {};
  std::vector<ImageBox> boxes;
  for (const auto& image : objects.value().images)
    boxes.push_back({image.bbox[0], image.bbox[1], image.bbox[2], image.bbox[3]});
  return boxes;
}

std::string box_text(const ImageBox* b) {
  if (!b) return "no box found";
  return fmt::format("[{:.1f}, {:.1f}, {:.1f}, {:.1f}]", b->left, b->bottom, b->right, b->top);
}

// Each item goes through two steps: a start or add call puts it into state, and a commit writes it
// to the page. The order of the commits matters, because the undo checks further down take them
// back from the last: text, date, turned signature. Without a drawn signature the group has no
// checks.
void placing(SelfTestContext& ctx, SelfTestDoc& doc, const Made& made) {
  selftest_start_group(ctx, "Fill & Sign: placing");
  if (!made.drawn) return;
  PdfWorker& worker = *ctx.app.worker;
  FillState state;
  FillDocRef fill{worker, doc.file, state, doc.status, nullptr};
  auto current = worker_save_bytes(worker, doc.file.id);
  // The form may already have images, so the later checks count from this number.
  const std::size_t images_before = current ? engine_page_image_boxes(*current).size() : 0;

  // The position counts down from the top: on a page 792 points high, 452 down is 340 up from the
  // bottom, the centre the saved box is checked for. With a width of 170 the box runs from 295 −
  // 85 = 210 to 380.
  const bool r1 = fill_start_signature(fill, *made.drawn, 0, 295, 452) && fill_commit_placed_item(fill);
  fill_add_check(nullptr, state, 0, 80, 364);
  const bool r2 = fill_commit_placed_item(fill);
  fill_start_signature(fill, *made.drawn, 0, 480, 200);
  // The turn has to happen between starting and committing, while the item is still held in state.
  if (state.placed) placed_item_quarter_turn(*state.placed);
  const bool r3 = fill_commit_placed_item(fill);
  state.text_size = 1;
  fill_add_date(state, 0, 462, 456);
  const bool r4 = fill_commit_placed_item(fill);
  // The text box is filled in directly instead of being typed. Its commit has no part in the next
  // check; the page text read back later shows whether it worked.
  state.text_box = FillTextBox{"Plot 12, by the gate", 0, 72, 520, 14, false};
  fill_commit_text(fill);
  selftest_check(ctx, "placing commits a signature, a check, a turned signature and a date",
                 r1 && r2 && r3 && r4 && !state.placed, fmt::format("{} {} {} {}", r1, r2, r3, r4));

  const fs::path path = ctx.folder / "signed-form.pdf";
  const bool saved = save_doc_to(ctx.app, doc.file, doc.status, path);
  const std::vector<std::uint8_t> bytes = selftest_read_file(path);
  const auto boxes = engine_page_image_boxes(bytes);
  // The signature, the check and the turned signature count as images, while the date and the
  // typed text are page text and add none.
  selftest_check(ctx, "the saved page has three new images (engine inspect)",
                 saved && boxes.size() == images_before + 3, fmt::format("{} → {}", images_before, boxes.size()));
  const ImageBox* sig = nullptr;
  const ImageBox* turned = nullptr;
  // Boxes are told apart by their horizontal centre: the signature was placed at 295 and the
  // turned one at 480, while the check at 80 falls in neither range. The pointers go into boxes,
  // which isn't changed afterwards.
  for (const ImageBox& b : boxes) {
    const double cx = (b.left + b.right) / 2;
    if (!sig && cx > 250 && cx < 340) sig = &b;
    if (!turned && cx > 440) turned = &b;
  }
  selftest_check(ctx, "the signature lands where it was placed, 170 pt wide",
                 sig && std::abs((sig->bottom + sig->top) / 2 - 340) < 4 && std::abs(sig->right - sig->left - 170) < 2,
                 box_text(sig));
  // The signature is wider than tall when upright, so a box clearly taller than wide shows that
  // the turn reached the page.
  selftest_check(ctx, "a turned signature is turned on the page",
                 turned && (turned->top - turned->bottom) > 1.5 * (turned->right - turned->left), box_text(turned));

  const auto texts = worker_bytes_page_texts(worker, bytes, std::nullopt);
  const std::string page_text = texts && !texts->texts.empty() ? texts->texts[0] : std::string();
  // Kept in a variable because the undo check below looks for the same date again.
  const std::string date = fill_today_text();
  selftest_check(
      ctx, "the date and the typed text are page text",
      page_text.find(date) != std::string::npos && page_text.find("Plot 12, by the gate") != std::string::npos,
      debug_quoted(page_text));

  // The rectangle follows the placed signature: 210 to 380 is its width around 295, and 325 to 356
  // encloses its centre at 340.
  const std::uint64_t dark =
      worker_call_sync(worker, fill_test_render_job(selftest_read_file(path), 0, 210, 325, 380, 356));
  selftest_check(ctx, "the signature is drawn by a plain reader", dark >= 61, fmt::format("{} dark pixels", dark));

  // Two steps back take off the last two commits, the typed text and then the date, while the
  // images stay.
  const auto u1 = worker_swap_bytes(worker, doc.file, false);
  const auto u2 = worker_swap_bytes(worker, doc.file, false);
  const auto chars = worker_page_chars(worker, doc.file, 0);
  const std::string after = chars ? page_chars_text(*chars) : std::string();
  selftest_check(
      ctx, "undo removes the text, then the date",
      u1 && *u1 && u2 && *u2 && after.find("Plot 12") == std::string::npos && after.find(date) == std::string::npos,
      debug_quoted(after));
  // The third step back removes the turned signature, which leaves the first signature and the
  // check, two more images than at the start.
  const auto u3 = worker_swap_bytes(worker, doc.file, false);
  auto now = worker_save_bytes(worker, doc.file.id);
  const std::size_t left = now ? engine_page_image_boxes(*now).size() : 0;
  selftest_check(ctx, "undo removes a placed signature", u3 && *u3 && left == images_before + 2, std::to_string(left));

  // Noted before the item is added, since an unchanged version is the proof that nothing was
  // written.
  const std::uint64_t version = doc.file.version;
  fill_add_check(nullptr, state, 0, 100, 100);
  const bool cancelled = fill_escape(state);
  // After Esc there should be nothing left to commit, so these three calls must leave the version
  // as it was.
  fill_commit_field_text(fill);
  fill_commit_text(fill);
  fill_commit_placed_item(fill);
  selftest_check(ctx, "Esc removes what's being placed, without changing the page",
                 cancelled && doc.file.version == version, std::to_string(doc.file.version));
}

// Undoes what saved_signatures stored and checks that the list is back to its first size. Without
// a drawn signature it returns before doing anything.
void delete_made(SelfTestContext& ctx, const Made& made) {
  if (!made.drawn) return;
  if (made.typed) sig_delete(made.typed->id);
  sig_delete(made.drawn->id);
  if (made.once) {
    std::error_code ec;
    // The one-time picture was never in the list, so its file is removed directly, and a failure
    // to remove it is ignored.
    fs::remove(sig_file_path(made.once->id), ec);
  }
  sig_list_reload();
  const std::size_t n = sig_list().size();
  // A typed signature that was never made counts as gone, so a system without handwriting fonts
  // can still pass.
  const bool files_gone =
      (!made.typed || !file_exists(sig_file_path(made.typed->id))) && !file_exists(sig_file_path(made.drawn->id));
  selftest_check(ctx, "deleting signatures removes their files and entries", files_gone && n == made.kept_count,
                 std::to_string(n));
}

}  // namespace

// Runs the steps in the order they depend on each other: the signatures must exist while placing
// uses them, and they are deleted last. The form is closed here, so the caller must not use its id
// afterwards.
void fill_signature_self_test(SelfTestContext& ctx, SelfTestDoc& form, std::string_view test_name) {
  const Made made = saved_signatures(ctx, test_name);
  placing(ctx, form, made);
  worker_close(*ctx.app.worker, form.file.id);
  delete_made(ctx, made);
}

}  // namespace norvane
