// The Export groups of the self-test: the compressed copy with its measured presets,
// page images, protecting and unprotecting with a password, and the flattened copy,
// each driven through the operations the Export panel's buttons use.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "documents/save.h"
#include "export/compress.h"
#include "export/export_now.h"
#include "export/export_panel.h"
#include "export/flatten.h"
#include "export/page_images.h"
#include "export/password.h"
#include "export/png_encode.h"
#include "pdf/export_jobs.h"
#include "pdf/images.h"
#include "pdf/page_jobs.h"
#include "platform/replace_file.h"
#include "sample_engine.h"
#include "selftest/selftest.h"

namespace norvane {

namespace fs = std::filesystem;

namespace {

// Used both to protect the saved file and to open it again, so the two sides can't drift apart.
constexpr const char* kExportPassword = "lantern-7";

// A file that can't be read becomes an empty vector. The checks then fail on the missing content
// and the run goes on.
std::vector<std::uint8_t> read_or_empty(const fs::path& path) {
  auto bytes = read_document_file(path);
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// A photograph-like picture: colour ramps with a little noise, which JPEG can't
// shrink to nothing and PNG keeps large.
std::vector<std::uint8_t> photo_pixels(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> px(std::size_t{width} * height * 3);
  std::uint32_t state = 12345;
  std::size_t i = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Relies on unsigned 32-bit wrap-around, which the language defines. The low bits of such a
      // generator repeat quickly, so the noise is taken from bit 16 up and lies between 0 and 31.
      // The first step gives n = 28, so the first pixel is (28, 28, 118).
      state = state * 1103515245u + 12345u;
      const std::uint32_t n = (state >> 16) & 31;
      // At a width of 2400 the ramp reaches 239, and with noise up to 270, so it wraps: 270
      // becomes 14. The green ramp below needs no such step at a height of 1800, where it ends at
      // 1799 / 8 + 31 = 255.
      px[i++] = static_cast<std::uint8_t>((x / 10 + n) % 256);
      px[i++] = static_cast<std::uint8_t>(y / 8 + n);
      px[i++] = static_cast<std::uint8_t>(90 + n);
    }
  }
  return px;
}

// Takes the opened document over and moves its file state and status line into a Doc on the heap,
// the form that the export operations work on. The worker still knows the document under the same
// id, so it still has to be closed through worker_close.
std::unique_ptr<Doc> as_doc(SelfTestDoc opened) {
  auto doc = std::make_unique<Doc>();
  doc->file = std::move(opened.file);
  doc->status = std::move(opened.status);
  return doc;
}

// For outcomes whose value isn't worth printing. Given an Expected<std::string>, overload
// resolution prefers the plain function below, which shows the text as well.
template <class T>
std::string outcome(const Expected<T>& e) {
  if (e) return "Ok";
  return "Err(" + debug_quoted(e.error()) + ")";
}

std::string outcome(const Expected<std::string>& e) {
  return e ? "Ok(" + debug_quoted(*e) + ")" : "Err(" + debug_quoted(e.error()) + ")";
}

// Answers whether the image document could be made and opened, not whether the checks passed: a
// failed size check still returns true. On false, export_self_test leaves out the remaining Export
// groups.
bool compress_group(SelfTestContext& ctx) {
  PdfWorker& worker = *ctx.app.worker;
  selftest_start_group(ctx, "Export: compress");
  const fs::path picture = ctx.folder / "export-photo.png";
  // A failed encode or write isn't reported here. The picture is then missing and the combine job
  // below fails its own check.
  if (auto png = png_encode_rgb(photo_pixels(2400, 1800), 2400, 1800)) (void)platform::replace_file(picture, *png);
  auto made = worker_call_sync(worker, combine_job({picture}));
  if (!made) {
    selftest_check(ctx, "makes an image-heavy PDF", false, made.error());
    return false;
  }
  // Has to be read before the next statement moves the bytes away.
  const std::uint64_t original = made->bytes.size();
  auto opened = selftest_open_fixture(ctx, std::move(made->bytes), "photo.pdf");
  if (!opened) return false;
  std::unique_ptr<Doc> doc = as_doc(std::move(*opened));

  compress_estimate_start(worker, *doc);
  // Has to be asked between the start and the wait, as the busy label is only expected while the
  // estimate runs.
  selftest_check(ctx, "busy while compressing", export_busy_label(*doc).has_value(), "not busy");
  compress_wait(worker, *doc);

  // Starts at zero, so a missing estimate or a preset without a size stays 0 and fails the s > 0
  // test below.
  std::array<std::uint64_t, 3> sizes{};
  if (doc->exports.compress_estimate) {
    for (std::size_t i = 0; i < 3; ++i) {
      sizes[i] = doc->exports.compress_estimate->sizes[i].value_or(0);
    }
  }
  // Preset 0 may not come out larger than preset 2. The middle one is only held to the common
  // bounds: above zero and below the original.
  bool smaller = sizes[0] <= sizes[2];
  for (std::uint64_t s : sizes) smaller = smaller && s > 0 && s < original;
  selftest_check(ctx, "three compressed sizes, smaller than the original", smaller,
                 fmt::format("[{}, {}, {}] of {}", sizes[0], sizes[1], sizes[2], original));

  const fs::path copy = ctx.folder / "photo (compressed).pdf";
  auto saved = compress_save_copy_now(ctx.app, *doc, 0, copy);
  const std::vector<std::uint8_t> back = read_or_empty(copy);
  const std::uint64_t length = back.size();
  auto texts = worker_bytes_page_texts(worker, back, std::nullopt);
  // The file must be exactly as long as the size estimated for preset 0, which shows that the
  // estimate is a measured size and not a guess. Reading the page count back shows that the copy
  // is a working PDF.
  selftest_check(ctx, "saves the compressed copy, and it reads back",
                 saved && texts && texts->page_count == 1 && length == sizes[0],
                 fmt::format("{} {} bytes {}", outcome(saved), length, selftest_debug_page_texts(texts)));
  worker_close(worker, doc->file.id);
  return true;
}

// Waits until the document's image export is over.
void wait_images(SelfTestContext& ctx, Doc& doc) {
  // At most 30000 rounds of 10 ms, about five minutes. Polling is what lets the export finish, and
  // the second test saves a sleep once it is over. Running into the limit isn't reported here; the
  // checks on the files show it.
  for (int i = 0; i < 30000 && doc.exports.image_export; ++i) {
    export_images_poll(ctx.app, doc);
    if (doc.exports.image_export) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::optional<ImageInfo> image_size(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = read_or_empty(path);
  auto info = read_image_info(bytes);
  if (!info) return std::nullopt;
  return *info;
}

void images_group(SelfTestContext& ctx, Doc& doc) {
  selftest_start_group(ctx, "Export: images");
  struct Row {
    std::uint32_t ppi, width, height;
  };
  // The expected sizes follow from a page of 612 × 792 points at 72 points per inch: at 150 ppi,
  // 612 / 72 × 150 = 1275 and 792 / 72 × 150 = 1650.
  for (const Row& row : {Row{72, 612, 792}, Row{150, 1275, 1650}}) {
    const fs::path folder = ctx.folder / fmt::format("images-{}", row.ppi);
    ImageExportOptions options{ImageFileFormat::Png, row.ppi, {0, 1}};
    auto started = export_images_start(ctx.app, doc, std::move(options), folder);
    wait_images(ctx, doc);
    std::size_t entries = 0;
    std::error_code ec;
    // Counts everything in the folder, so a leftover or extra file fails the check as surely as a
    // missing one. With the error code, a folder that was never made gives 0 entries instead of an
    // exception.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++entries;
    // Page indexes in the options count from 0, while file names count from 1: index 0 becomes
    // "page 1". The front part is the display name given when the sample was opened.
    const auto size = image_size(folder / "engine-sample – page 1.png");
    const bool right = size && size->width == row.width && size->height == row.height;
    selftest_check(ctx, fmt::format("exports 2 PNGs at {} ppi ({}×{})", row.ppi, row.width, row.height),
                   started && entries == 2 && right,
                   fmt::format("{} {} files, {}", outcome(started), entries,
                               size ? fmt::format("{}×{}", size->width, size->height) : std::string("no image read")));
  }
  const fs::path folder = ctx.folder / "images-jpeg";
  auto started = export_images_start(ctx.app, doc, ImageExportOptions{ImageFileFormat::Jpeg, 72, {1}}, folder);
  wait_images(ctx, doc);
  const std::vector<std::uint8_t> jpeg = read_or_empty(folder / "engine-sample – page 2.jpg");
  auto decoded = decode_image(jpeg);
  // Looks at the format of the bytes and not only at the name, so a PNG saved under a .jpg name
  // would fail.
  selftest_check(ctx, "exports one page as a JPEG named “engine-sample – page 2.jpg”",
                 started && decoded && detect_image_format(jpeg) == ImageFormat::Jpeg && decoded->width == 612,
                 outcome(started));
}

void password_group(SelfTestContext& ctx, Doc& doc) {
  PdfWorker& worker = *ctx.app.worker;
  selftest_start_group(ctx, "Export: password");
  export_set_password(doc, kExportPassword);
  const fs::path path = ctx.folder / "protected-export.pdf";
  const bool saved = save_doc_to(ctx.app, doc.file, doc.status, path);
  std::vector<std::uint8_t> bytes = read_or_empty(path);
  // The same bytes are opened twice, without and with the password. Only the pair proves the
  // protection: a damaged file would also fail to open without one.
  auto without = worker_bytes_page_texts(worker, bytes, std::nullopt);
  auto with = worker_bytes_page_texts(worker, bytes, std::string(kExportPassword));
  selftest_check(ctx, "Protect: the saved file needs the password", saved && !without && with && with->page_count == 2,
                 selftest_debug_page_texts(without));

  (void)export_remove_password(doc);
  // Writes over the protected file, so the read-back below shows the new state. The document is
  // left without a password, and flatten_group, which reads its copy back without giving one,
  // depends on that.
  const bool saved_again = save_doc_to(ctx.app, doc.file, doc.status, path);
  bytes = read_or_empty(path);
  auto open = worker_bytes_page_texts(worker, bytes, std::nullopt);
  selftest_check(ctx, "Remove Password: the saved file opens without one", saved_again && open && open->page_count == 2,
                 "still protected");

  // "ab€" has 3 characters but 5 bytes in UTF-8, so a rule that counted bytes would wrongly take
  // it as long enough. "äöüß" below has exactly 4 characters and must pass. The message and the
  // validity test are asked together so that they can't disagree.
  const bool short_refused =
      password_message("ab€", "ab€") == std::string(kPasswordTooShort) && !password_entries_valid("ab€", "ab€");
  // The entries differ only in their accents, so a comparison that ignored accents would wrongly
  // accept them.
  const bool mismatch = password_message("ümläut", "umlaut") == std::string(kPasswordsDiffer) &&
                        !password_entries_valid("ümläut", "umlaut");
  const bool accepted = !password_message("äöüß", "äöüß") && password_entries_valid("äöüß", "äöüß");
  selftest_check(ctx, "password rules", short_refused && mismatch && accepted,
                 fmt::format("short refused={} mismatch refused={} four characters accepted={}", short_refused,
                             mismatch, accepted));
}

void flatten_group(SelfTestContext& ctx, Doc& doc) {
  PdfWorker& worker = *ctx.app.worker;
  selftest_start_group(ctx, "Export: flatten");
  // Asks the PDF thread for the annotation count of the open document. The id is copied into the
  // job, so the job holds no reference to doc while it runs on the other thread.
  auto annots = [&] {
    return worker_call_sync(worker, [id = doc.file.id](Engine& engine) { return export_test_annots_job(engine, id); });
  };
  const std::uint64_t before = annots();
  const fs::path path = ctx.folder / "flattened.pdf";
  auto saved = flatten_save_copy_now(ctx.app, doc, path);
  // The file is read here, when the job is made, and so after the save above. The lambda is
  // mutable so that it can move the bytes on.
  auto check = worker_call_sync(worker, [bytes = read_or_empty(path)](Engine& engine) mutable {
    return export_test_job(engine, std::move(bytes));
  });
  // before must not be 0, since a document without annotations would pass as flattened without any
  // work. The highlight has to be visible although its annotation is gone, which shows that it was
  // drawn into the page.
  const bool good = saved && before != 0 && check && check->annotation_count == 0 && check->highlight_visible &&
                    check->first_page_text.find("Account number") != std::string::npos;
  std::string findings =
      check ? fmt::format("loaded, {} annotations, highlight {}, text {}", check->annotation_count,
                          check->highlight_visible ? "shown" : "not shown", debug_quoted(check->first_page_text))
            : "not loaded: " + check.error();
  selftest_check(ctx, "flattened copy has no annotations, still shows the highlight and keeps its text", good,
                 fmt::format("{} before={} {}", outcome(saved), before, findings));
  // Counts again after the copy was made: flattening may change the copy only.
  selftest_check(ctx, "the open document keeps its markup", annots() == before, "");

  const fs::path own = ctx.folder / "open.pdf";
  (void)save_doc_to(ctx.app, doc.file, doc.status, own);
  // The target is the path the document was just saved to, so this call has to fail. Here an error
  // is the passing result.
  auto over = flatten_save_copy_now(ctx.app, doc, own);
  selftest_check(ctx, "a copy never replaces the open document", !over, outcome(over));
}

}  // namespace

// The three groups after compress share one engine sample and run in this order, because each
// takes the document as the one before left it. It is closed only after the last.
void export_self_test(SelfTestContext& ctx) {
  if (!compress_group(ctx)) return;
  const std::string sample = core::build_sample_pdf();
  auto opened =
      selftest_open_fixture(ctx, std::vector<std::uint8_t>(sample.begin(), sample.end()), "engine-sample.pdf");
  if (!opened) return;
  std::unique_ptr<Doc> doc = as_doc(std::move(*opened));
  images_group(ctx, *doc);
  password_group(ctx, *doc);
  flatten_group(ctx, *doc);
  worker_close(*ctx.app.worker, doc->file.id);
}

}  // namespace norvane
