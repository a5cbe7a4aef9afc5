/*
 * Checks how copies of an open PDF are exported: name and password rules as plain tables, then
 * compressed copies, flattened copies and page images made with a live PDF worker. ExportFixture
 * gives a test its temporary folder, a worker and a document whose bytes are also on disk. A test
 * opens a PDF, starts an action, polls or waits until it ends, and then compares the returned
 * value, doc->status and the files written. Progress is held in doc->exports, which lets a test
 * put a job there by hand that can't be answered.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "app/app_state.h"
#include "base/text.h"
#include "export/compress.h"
#include "export/copy_names.h"
#include "export/export_dialogs.h"
#include "export/export_now.h"
#include "export/export_panel.h"
#include "export/flatten.h"
#include "export/page_images.h"
#include "export/password.h"
#include "export/png_encode.h"
#include "export/write_copy.h"
#include "pdf/doc_calls.h"
#include "pdf/export_jobs.h"
#include "pdf/images.h"
#include "pdf/page_jobs.h"
#include "pdf_fixtures.h"
#include "test_support.h"
#include "tiny_pdf.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// ---- names, rules and the same-file refusal: plain tables -------------------------

TEST(CopyNames, DefaultNameDropsOnlyAFinalPdfExtension) {
  // A trailing ".pdf" goes in whatever letter case; in "Report.pdf.bak" it isn't at the end and
  // stays. An empty name becomes "Untitled", yet ".pdf" alone gives an empty stem, so the fallback
  // looks at the name as given and not at what the cut leaves.
  const std::pair<const char*, const char*> cases[] = {
      {"", "Untitled"},
      {"Report.pdf", "Report"},
      {"Report.PDF", "Report"},
      {"Report.pDf", "Report"},
      {"Report.pdf.bak", "Report.pdf.bak"},
      {"notes.txt", "notes.txt"},
      {".pdf", ""},
      {"Report", "Report"},
      {"café.Pdf", "café"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(export_default_name(name), stem) << name;
  EXPECT_EQ(export_default_name("") + " (compressed).pdf", "Untitled (compressed).pdf");
}

TEST(CopyNames, ChosenPathGetsPdfOnlyWithoutAnExtension) {
  // What counts as an extension follows std::filesystem, where a leading dot starts none. So
  // ".hidden" and ".." both get ".pdf" added, the latter becoming "...pdf", while "a.b.c" already
  // ends in ".c" and stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"/d/copy", "/d/copy.pdf"},       {"/d/copy.pdf", "/d/copy.pdf"}, {"/d/copy.txt", "/d/copy.txt"},
      {"/d/.hidden", "/d/.hidden.pdf"}, {"/d/a.b.c", "/d/a.b.c"},       {"/d/..", "/d/...pdf"},
      {"/d/Copy.PDF", "/d/Copy.PDF"},
  };
  for (const auto& [chosen, result] : cases) EXPECT_EQ(save_copy_chosen_path(chosen).string(), result) << chosen;
}

TEST(PasswordRules, MessagesAndValidity) {
  struct Case {
    const char* first;
    const char* again;
    std::optional<std::string> message;
    bool valid;
  };
  // The length is judged before the match: "abc" with "xyz" is reported as too short, not as
  // different. Having no message isn't the same as being valid: the empty pair shows no text and
  // is still not accepted.
  const Case cases[] = {
      {"", "", std::nullopt, false},
      {"abc", "abc", kPasswordTooShort, false},
      {"abcd", "", std::nullopt, false},  // no mismatch text while the second field is empty
      {"abcd", "abc", kPasswordsDiffer, false},
      {"abcd", "abcd", std::nullopt, true},
      {"äöüß", "äöüß", std::nullopt, true},        // four characters of two bytes each
      {"日本", "日本", kPasswordTooShort, false},  // six bytes, two characters
      {"abc", "xyz", kPasswordTooShort, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(password_message(c.first, c.again), c.message) << c.first << " / " << c.again;
    EXPECT_EQ(password_entries_valid(c.first, c.again), c.valid) << c.first << " / " << c.again;
  }
  // Characters are counted, not UTF-8 bytes: four euro signs take twelve bytes and count as 4.
  EXPECT_EQ(password_length("€€€€"), 4u);
}

TEST(SameFile, RefusedByRealPathOrPathKey) {
  const fs::path dir = test::temp_folder("norvane-same-file");
  const fs::path open = dir / "Open.pdf";
  test::write_file(open, test::to_bytes("%PDF"));
  fs::create_symlink(open, dir / "link.pdf");
  // The folder has to exist for "sub/../Open.pdf" to resolve on disk.
  fs::create_directories(dir / "sub");
  struct Case {
    std::optional<fs::path> doc;
    fs::path target;
    bool refused;
  };
  // The link can be recognised only by resolving it to the real file. The Gone.pdf rows have no
  // file to resolve, so there the paths themselves are compared once ".." is worked out.
  const Case cases[] = {
      {std::nullopt, open, false},  // untitled: no file to protect
      {open, open, true},
      {open, dir / "sub" / ".." / "Open.pdf", true},  // another spelling of the same path
      {open, dir / "link.pdf", true},                 // a link to the open file
      {open, dir / "open.pdf", false},                // file names keep their case here
      {open, dir / "Other.pdf", false},
      {dir / "Gone.pdf", dir / "sub" / ".." / "Gone.pdf", true},  // the open file was moved away
      {dir / "Gone.pdf", dir / "gone.pdf", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(copy_target_is_open_file(c.doc, c.target), c.refused)
        << (c.doc ? c.doc->string() : "untitled") << " → " << c.target;
  }
}

TEST(ExportDialogs, ImageButtonLabel) {
  EXPECT_EQ(export_images_button_label(1), "Export 1 Image…");
  EXPECT_EQ(export_images_button_label(3), "Export 3 Images…");
}

// ---- with a PDF thread ------------------------------------------------------------

struct ExportFixture : ::testing::Test {
  // The members are initialised in this order: data needs dir, and the environment variable is set
  // before app is built.
  std::filesystem::path dir = test::temp_folder("norvane-export");
  test::EnvGuard data{"NORVANE_DATA_DIR", (dir / "data").string()};
  AppShared app;
  std::unique_ptr<Doc> doc;

  ExportFixture() { app.worker = test::spawn_worker(); }
  // The document is dropped first, while the worker it was opened on still exists.
  ~ExportFixture() override {
    doc.reset();
    app.worker.reset();
  }

  // Opens the bytes on the worker and gives the document a name and a path inside dir. The file
  // gets what the worker returns for the document, so disk and worker start out equal. A second
  // call replaces the document, and under the same name it overwrites the file too.
  void open(Bytes bytes, std::string name = "Report.pdf") {
    doc = std::make_unique<Doc>();
    doc->file = test::open_doc(*app.worker, std::move(bytes));
    doc->file.name = std::move(name);
    doc->file.path = dir / doc->file.name;
    test::write_file(*doc->file.path, test::current_bytes(*app.worker, doc->file));
  }

  // A one-page PDF made of a noisy photograph, as Images to PDF makes it.
  Bytes photo_pdf(std::uint32_t w = 1600, std::uint32_t h = 1200) {
    std::vector<std::uint8_t> px(std::size_t{w} * h * 3);
    std::uint32_t state = 7;
    // Each byte is a left-to-right ramp plus noise of 0 to 31 from a generator with a fixed seed,
    // so runs repeat exactly. The column is i / 3 % w: at column 1599 the ramp is 199, and the
    // largest sum, 230, fits a byte. Widths above 1800 would wrap.
    for (std::size_t i = 0; i < px.size(); ++i) {
      state = state * 1103515245u + 12345u;
      px[i] = static_cast<std::uint8_t>((i / 3 % w) / 8 + ((state >> 16) & 31));
    }
    const fs::path png = dir / "photo.png";
    test::write_file(png, *png_encode_rgb(px, w, h));
    auto made = worker_call_sync(*app.worker, combine_job({png}));
    // This is EXPECT because the ASSERT macros return without a value, which a function returning
    // Bytes can't do. On failure the test is marked failed and gets empty bytes.
    EXPECT_TRUE(made);
    return made ? made->bytes : Bytes{};
  }

  // Reads the copy back from disk, so it judges what was really written. Called without a password
  // it returns an error for an encrypted file, which is how the tests tell that a copy is
  // protected.
  Expected<PageTexts> texts(const fs::path& path, std::optional<std::string> password = std::nullopt) {
    return worker_bytes_page_texts(*app.worker, test::read_file(path), std::move(password));
  }
};

TEST_F(ExportFixture, WriterRefusesTheOpenFileAndKeepsItWhole) {
  open(test::to_bytes(test::blank_pdf(2)));
  const Bytes before = test::read_file(*doc->file.path);
  // The offered bytes have one page and the open file has two, so a write that slipped through
  // would show in the comparison with before.
  auto written = export_write_copy(*app.worker, doc->file, *doc->file.path, test::to_bytes(test::blank_pdf(1)));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), kCopyReplacesOpenFile);
  EXPECT_EQ(test::read_file(*doc->file.path), before);
}

TEST_F(ExportFixture, WriterProtectsTheCopyWithTheSavePassword) {
  open(test::to_bytes(test::blank_pdf(2)));
  // These bytes are taken before a password is set and handed over both times. Only the document's
  // password differs between the two calls, so the protection has to come from export_write_copy.
  const Bytes plain = test::current_bytes(*app.worker, doc->file);
  const fs::path plain_copy = dir / "plain.pdf";
  auto unchanged = export_write_copy(*app.worker, doc->file, plain_copy, plain);
  ASSERT_TRUE(unchanged) << unchanged.error();
  EXPECT_EQ(test::read_file(plain_copy), plain);  // without a password the bytes go out as they are

  export_set_password(*doc, "secret1");
  const fs::path target = dir / "protected.pdf";
  auto written = export_write_copy(*app.worker, doc->file, target, plain);
  ASSERT_TRUE(written) << written.error();
  EXPECT_FALSE(texts(target));
  auto with = texts(target, "secret1");
  ASSERT_TRUE(with) << with.error();
  EXPECT_EQ(with->page_count, 2u);
}

// Follows one measurement through its life: started, waited for, reused, saved from, and dropped
// when the document's version moves. The photograph gives the presets something to shrink, as each
// size must be below the source size.
TEST_F(ExportFixture, CompressMeasuresOnceKeepsOnlySizesSavesTheChosenPresetAndRestartsAfterAnEdit) {
  open(photo_pdf());
  const std::uint64_t version = doc->file.version;
  compress_estimate_start(*app.worker, *doc);
  EXPECT_EQ(export_busy_label(*doc), "Compressing…");
  compress_wait(*app.worker, *doc);
  ASSERT_TRUE(doc->exports.compress_estimate);
  const CompressEstimate& e = *doc->exports.compress_estimate;
  ASSERT_FALSE(e.error_text) << *e.error_text;
  // At 3 the presets 0, 1 and 2 have all been measured, so nothing is pending and the busy label
  // goes away.
  EXPECT_EQ(e.next_preset, 3u);
  for (const std::optional<std::uint64_t>& size : e.sizes) {
    ASSERT_TRUE(size);
    EXPECT_LT(*size, e.source_size);
  }
  EXPECT_LE(*e.sizes[0], *e.sizes[2]);
  EXPECT_FALSE(export_busy_label(*doc));

  // Opening Compress again measures nothing new.
  const std::uint64_t first = *e.sizes[0];
  // The size is held by value in first, because e refers into compress_estimate, which a later
  // start fills anew.
  compress_estimate_start(*app.worker, *doc);
  EXPECT_FALSE(compress_estimate_pending(*doc));
  EXPECT_EQ(doc->exports.compress_estimate->sizes[0], first);

  // Saved twice: each time a copy of the size measured; the document is untouched.
  for (const char* name : {"a.pdf", "b.pdf"}) {
    // Preset 0 is made again for each save, and the file must be exactly as big as the size
    // measured earlier, which is also the size named in the message.
    auto saved = compress_save_copy_now(app, *doc, 0, dir / name);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, fmt::format("Saved {}: {}.", name, format_byte_size(first)));
    EXPECT_EQ(doc->status->text, *saved);
    EXPECT_EQ(test::read_file(dir / name).size(), first);
  }
  EXPECT_FALSE(doc->file.modified);
  EXPECT_EQ(doc->file.version, version);

  // The open file itself is refused, and the sizes stay.
  auto own = compress_save_copy_now(app, *doc, 1, *doc->file.path);
  // This refusal is returned and also shown in the status. The sizes are kept, so another target
  // can be chosen without measuring again.
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error(), std::string("The compressed copy couldn’t be saved: ") + kCopyReplacesOpenFile);
  EXPECT_EQ(doc->status->text, own.error());
  EXPECT_TRUE(doc->exports.compress_estimate->sizes[1]);

  // After an edit the measurement starts over.
  doc->file.version += 1;
  // Raising the version by hand stands in for an edit. The sizes belong to the earlier version, so
  // the start drops them and goes back to pending.
  compress_estimate_start(*app.worker, *doc);
  EXPECT_TRUE(compress_estimate_pending(*doc));
  EXPECT_FALSE(doc->exports.compress_estimate->sizes[0]);
  // The new job is allowed to end before the fixture drops the document and the worker.
  compress_wait(*app.worker, *doc);
}

TEST_F(ExportFixture, CompressSaveBeforeTheResultIsRefusedWithoutTouchingTheStatus) {
  open(test::to_bytes(test::blank_pdf(1)));
  // No measurement was started, so there is no result for preset 0. Unlike the refusal of the open
  // file, this error is only returned: the status stays unset.
  auto saved = compress_save_copy_now(app, *doc, 0, dir / "x.pdf");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "The compressed copy isn’t ready yet.");
  EXPECT_FALSE(doc->status);
  EXPECT_FALSE(fs::exists(dir / "x.pdf"));
}

TEST_F(ExportFixture, AJobThatNeverAnswersFailsTheMeasurementInsteadOfHangingBusy) {
  open(test::to_bytes(test::blank_pdf(1)));
  CompressEstimate e;
  {
    // Both names end with this block. The receiver has moved into the estimate by then, while the
    // sender is destroyed unused, so the poll finds a reply that can no longer come.
    auto [tx, rx] = make_channel<CompressAnswer>();
    e.pending_reply = std::move(rx);
  }  // the sending end goes without an answer
  doc->exports.compress_estimate = std::move(e);
  ASSERT_EQ(export_busy_label(*doc), "Compressing…");
  // One poll is enough to turn the closed channel into an error: it sets the text, drops the
  // pending reply, which clears the busy label, and starts no further preset.
  compress_estimate_poll(*app.worker, *doc);
  const CompressEstimate& after = *doc->exports.compress_estimate;
  EXPECT_EQ(after.error_text, kCompressFailed);
  EXPECT_FALSE(after.pending_reply);
  EXPECT_EQ(after.next_preset, 1u);
  EXPECT_FALSE(export_busy_label(*doc));
  // The next start measures afresh.
  compress_estimate_start(*app.worker, *doc);
  EXPECT_FALSE(doc->exports.compress_estimate->error_text);
  compress_wait(*app.worker, *doc);
}

TEST_F(ExportFixture, CompressedCopyOfAProtectedDocumentNeedsThePassword) {
  open(photo_pdf(800, 600));
  // The password is set before the measurement, and the saved copy still has to be locked: it
  // can't be read without "secret1".
  export_set_password(*doc, "secret1");
  compress_estimate_start(*app.worker, *doc);
  compress_wait(*app.worker, *doc);
  auto saved = compress_save_copy_now(app, *doc, 1, dir / "p.pdf");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_FALSE(texts(dir / "p.pdf"));
  EXPECT_TRUE(texts(dir / "p.pdf", "secret1"));
}

// Drives an image export by polling until image_export is empty. It gives up after 30000 rounds,
// about 300 s of sleep, and then returns with the run still set, so the checks that follow fail
// instead of the test hanging. The second look at image_export spares a sleep after the last poll.
void wait_export(AppShared& app, Doc& doc) {
  for (int i = 0; i < 30000 && doc.exports.image_export; ++i) {
    export_images_poll(app, doc);
    if (doc.exports.image_export) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST_F(ExportFixture, ImagesOfThreeLetterPagesAtTheChosenResolution) {
  open(test::to_bytes(test::make_pdf({{"", "", 612, 792}, {"", "", 612, 792}, {"", "", 612, 792}})), "Report.pdf");
  const fs::path folder = dir / "out" / "Scans";  // made with its parent
  // The page list counts from 0, while the file names below count from 1.
  auto started = export_images_start(app, *doc, {ImageFileFormat::Png, 150, {0, 1, 2}}, folder);
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(export_busy_label(*doc), "Exporting images…");
  // A second start is refused while the first run is in progress, and the first isn't disturbed:
  // its three images still arrive.
  auto again = export_images_start(app, *doc, {ImageFileFormat::Png, 150, {0}}, folder);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Images are being exported.");
  wait_export(app, *doc);
  EXPECT_EQ(doc->status->text, "Exported 3 images to Scans.");
  EXPECT_FALSE(app.error_notice);
  // The count must be exact, so a leftover temporary file in the folder would fail the test as
  // well.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, 3u);
  for (int page = 1; page <= 3; ++page) {
    const Bytes png = test::read_file(folder / fmt::format("Report – page {}.png", page));
    auto info = read_image_info(png);
    ASSERT_TRUE(info) << page;
    EXPECT_EQ(info->format, ImageFormat::Png);
    // PDF points are 72 to the inch: 612 / 72 × 150 = 1275 pixels across and 792 / 72 × 150 = 1650
    // down.
    EXPECT_EQ(info->width, 1275u);
    EXPECT_EQ(info->height, 1650u);
  }

  // One page as JPEG, for an untitled document.
  doc->file.name.clear();
  // Page index 1 becomes "page 2" and the empty name becomes "Untitled". At 72 pixels per inch one
  // point is one pixel, so the width stays 612.
  ASSERT_TRUE(export_images_start(app, *doc, {ImageFileFormat::Jpeg, 72, {1}}, dir / "jpeg"));
  wait_export(app, *doc);
  EXPECT_EQ(doc->status->text, "Exported 1 image to jpeg.");
  auto info = read_image_info(test::read_file(dir / "jpeg" / "Untitled – page 2.jpg"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->format, ImageFormat::Jpeg);
  EXPECT_EQ(info->width, 612u);
}

TEST_F(ExportFixture, APageTooBigFailsAloneAndTheRunSaysSo) {
  // The middle page would be 14400 / 72 × 300 = 60000 pixels on each side. It stands between two
  // ordinary pages, so that the third image proves the run went on after the failure.
  open(test::to_bytes(test::make_pdf({{"", "", 612, 792}, {"", "", 14400, 14400}, {"", "", 612, 792}})));
  ASSERT_TRUE(export_images_start(app, *doc, {ImageFileFormat::Png, 300, {0, 1, 2}}, dir / "big"));
  wait_export(app, *doc);
  EXPECT_EQ(doc->status->text, "Exported 2 images to big.");
  // The status gives only the count of images written. The pages that failed, with the reason, go
  // into the notice.
  ASSERT_TRUE(app.error_notice);
  EXPECT_EQ(app.error_notice->title, "Some images couldn’t be exported");
  EXPECT_EQ(app.error_notice->detail,
            "Exported 2 images to big. 1 page couldn’t be written. The page is too big at this resolution.");
  EXPECT_FALSE(fs::exists(dir / "big" / "Report – page 2.png"));
  EXPECT_TRUE(fs::exists(dir / "big" / "Report – page 3.png"));
}

TEST_F(ExportFixture, ImageStartRefusals) {
  open(test::to_bytes(test::blank_pdf(1)));
  // An empty page list is refused even though the folder could be used.
  auto none = export_images_start(app, *doc, {ImageFileFormat::Png, 150, {}}, dir);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "No pages to export.");
  // /dev/null isn't a directory, so no folder can be made below it. Only the fixed beginning of
  // the message is compared.
  auto bad = export_images_start(app, *doc, {ImageFileFormat::Png, 150, {0}}, "/dev/null/images");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("The folder can’t be used: ")) << bad.error();
  // A run left behind by a refusal would count as an export in progress.
  EXPECT_FALSE(doc->exports.image_export);
}

TEST_F(ExportFixture, APageJobThatNeverAnswersCountsAsNotWritten) {
  open(test::to_bytes(test::blank_pdf(2)));
  // The run is put together by hand instead of by export_images_start, so that its answer can be
  // one that never comes. The folder, stem and document id have to be filled in here, because the
  // other page is still exported with them.
  ImageExportRun run;
  run.pages = {0, 1};
  run.folder = dir / "lost";
  run.stem = "Report";
  run.doc_id = doc->file.id;
  {
    // The sender is destroyed unused at the end of the block, as in the compress test above.
    auto [tx, rx] = make_channel<Expected<Done>>();
    run.answer = std::move(rx);
  }
  fs::create_directories(run.folder);
  doc->exports.image_export = std::move(run);
  wait_export(app, *doc);
  EXPECT_FALSE(doc->exports.image_export);
  // The lost answer costs one page and the other is written. No error text came with it, so the
  // notice ends after the count, without the reason that a page too big gets.
  EXPECT_EQ(doc->status->text, "Exported 1 image to lost.");
  ASSERT_TRUE(app.error_notice);
  EXPECT_EQ(app.error_notice->detail, "Exported 1 image to lost. 1 page couldn’t be written.");
}

// A Letter page with a yellow highlight over text and a text field filled with a value.
// The page's /Annots names the objects the catalog step adds next (numbers 8 and 9).
Bytes marked_pdf() {
  test::PageSpec page("BT /F1 24 Tf 72 700 Td (Account number) Tj ET", "/Annots [8 0 R 9 0 R]", 612, 792);
  return test::to_bytes(test::make_pdf({page}, [](test::PdfBuilder& b, const std::vector<int>& pages) {
    // The appearance stream comes first because the field's /AP needs its number. Adding another
    // object ahead of the field would shift the numbers that /Annots has written in, which the two
    // EXPECTs below would catch.
    const int ap = b.add_stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 200 24] /Resources << /Font << /F1 << "
        "/Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
        "/Tx BMC BT /F1 14 Tf 2 6 Td (Filled value) Tj ET EMC");
    const int field = b.add(fmt::format(
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Filled value) /Rect [72 600 272 624] /P {} 0 R "
        "/AP << /N {} 0 R >> /DA (/Helv 14 Tf 0 g) /F 4 >>",
        pages[0], ap));
    // Unlike the field, the highlight has no /AP stream, so the flattened copy must show a mark
    // that brought no drawing of its own.
    const int highlight = b.add(
        "<< /Type /Annot /Subtype /Highlight /Rect [70 690 260 726] /QuadPoints [70 726 260 726 70 690 260 690] "
        "/C [1 1 0] /F 4 >>");
    EXPECT_EQ(field, 8);
    EXPECT_EQ(highlight, 9);
    return fmt::format("/AcroForm << /Fields [{} 0 R] /DA (/Helv 0 Tf 0 g) >>", field);
  }));
}

TEST_F(ExportFixture, FlattenedCopyDrawsTheMarkupInAndLeavesTheDocumentAlone) {
  open(marked_pdf());
  // Set beforehand, so that a flattened save which cleared the flag would be noticed below.
  doc->file.modified = true;
  // Counts the annotations of the open document on the worker. It runs before and after the save,
  // to show that flattening worked on something other than the open document.
  auto annots = [&] {
    return worker_call_sync(*app.worker,
                            [id = doc->file.id](Engine& engine) { return export_test_annots_job(engine, id); });
  };
  ASSERT_EQ(annots(), 2u);
  const std::uint64_t version = doc->file.version;
  auto saved = flatten_save_copy_now(app, *doc, dir / "f.pdf");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, "Saved f.pdf. Its markup can’t be moved or changed.");
  EXPECT_EQ(doc->status->text, *saved);
  // The copy is examined as read back from disk. The lambda is mutable because export_test_job
  // takes the bytes over by move.
  auto check = worker_call_sync(*app.worker, [bytes = test::read_file(dir / "f.pdf")](Engine& engine) mutable {
    return export_test_job(engine, std::move(bytes));
  });
  ASSERT_TRUE(check) << check.error();
  // No annotation is left, yet the highlight shows and the field's value is in the page text: both
  // have become page content.
  EXPECT_EQ(check->annotation_count, 0);
  EXPECT_TRUE(check->highlight_visible);
  EXPECT_NE(check->first_page_text.find("Account number"), std::string::npos);
  EXPECT_NE(check->first_page_text.find("Filled value"), std::string::npos) << check->first_page_text;
  EXPECT_EQ(annots(), 2u);
  EXPECT_TRUE(doc->file.modified);
  EXPECT_EQ(doc->file.version, version);

  // The open document's own file is refused.
  const Bytes kept = test::read_file(*doc->file.path);
  auto own = flatten_save_copy_now(app, *doc, *doc->file.path);
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error(), std::string("The copy couldn’t be saved: ") + kCopyReplacesOpenFile);
  EXPECT_EQ(test::read_file(*doc->file.path), kept);
}

TEST_F(ExportFixture, InTheWindowTheCopyIsWrittenOnThePdfThreadAndTheOutcomeComesLater) {
  open(marked_pdf());
  // With tasks_wait off, the call returns before the outcome is known: the document is busy and
  // has no status yet.
  app.tasks_wait = false;  // as in the window
  flatten_save_copy(app, *doc, dir / "f.pdf");
  EXPECT_TRUE(doc_busy(*doc));
  EXPECT_FALSE(doc->status);
  // Nothing else starts on the document meanwhile.
  auto second = flatten_save_copy_now(app, *doc, dir / "g.pdf");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "Saving a copy… Wait for it to finish.");
  // Here the outcome reaches the document: the busy state ends and the status is set.
  doc_tasks_finish(app, *doc);
  EXPECT_FALSE(doc_busy(*doc));
  ASSERT_TRUE(doc->status);
  EXPECT_EQ(doc->status->text, "Saved f.pdf. Its markup can’t be moved or changed.");
  // qpdf exits with 0 only when its check finds neither errors nor warnings, so the program must
  // be installed where this test runs.
  EXPECT_EQ(test::run_program({"qpdf", "--check", (dir / "f.pdf").string()}), 0);
  EXPECT_FALSE(fs::exists(dir / "g.pdf"));
}

TEST_F(ExportFixture, AFlattenedCopyThatCantBeMadeSaysWhyAndWritesNothing) {
  // The second page has more operators than a page may have: the content guard holds it back.
  std::string held;
  // The operator "n" ends a path without painting. With its newline it takes two bytes, so
  // 8,000,001 of them, one past the limit, make about 16 MB of content.
  for (int i = 0; i < 8'000'001; ++i) held += "n\n";
  struct Case {
    const char* name;
    Bytes bytes;
    bool close;
    std::string error;
  };
  const Case cases[] = {
      {"closed document", test::to_bytes(test::blank_pdf(1)), true,
       "The flattened copy couldn’t be made: the document is closed."},
      {"page held back", test::tiny_doc({{200, 200, ""}, {200, 200, held}}), false,
       "The flattened copy couldn’t be made: page 2 can’t be shown: its content has more than 8 million drawing "
       "operations."},
  };
  for (const Case& c : cases) {
    // The trace names the case in a failure, since the loop body is the same for both.
    SCOPED_TRACE(c.name);
    open(c.bytes);
    // Only the worker closes the document. The test's doc stays in place, with an id the worker no
    // longer has open.
    if (c.close) worker_close(*app.worker, doc->file.id);
    auto saved = flatten_save_copy_now(app, *doc, dir / "f.pdf");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), c.error);
    EXPECT_FALSE(fs::exists(dir / "f.pdf"));
  }
}

TEST_F(ExportFixture, PanelActions) {
  open(test::to_bytes(test::blank_pdf(4)));
  // Opening a dialog empties the password fields.
  doc->exports.export_password = "left";
  doc->exports.export_password_again = "over";
  export_open_dialog(app, *doc, ExportDialog::Flatten);
  EXPECT_EQ(doc->exports.export_dialog, ExportDialog::Flatten);
  EXPECT_TRUE(doc->exports.export_password.empty() && doc->exports.export_password_again.empty());

  // Remove Password without one: the dialog closes, nothing else changes.
  export_open_dialog(app, *doc, ExportDialog::Password);
  export_apply_action(app, *doc, {ExportAction::Kind::RemovePassword});
  EXPECT_FALSE(doc->exports.export_dialog);
  EXPECT_FALSE(doc->file.modified);
  EXPECT_FALSE(doc->status);

  // Protect: the typed password is held for the next save, the document is modified.
  export_open_dialog(app, *doc, ExportDialog::Password);
  // Both fields are filled directly, as typing would do; the action reads the password from there.
  doc->exports.export_password = doc->exports.export_password_again = "secret1";
  export_apply_action(app, *doc, {ExportAction::Kind::SetPassword});
  EXPECT_EQ(doc->file.password, "secret1");
  EXPECT_TRUE(doc->file.modified);
  EXPECT_EQ(doc->status->text, "The PDF will be saved with this password (AES-256).");
  EXPECT_EQ(doc->exports.export_password, "secret1");  // kept until a dialog opens again

  // Cleared so that the flag can be seen to come back when the same password is applied again.
  doc->file.modified = false;
  export_apply_action(app, *doc, {ExportAction::Kind::SetPassword});
  EXPECT_TRUE(doc->file.modified);  // also when it held the same one

  export_apply_action(app, *doc, {ExportAction::Kind::RemovePassword});
  EXPECT_FALSE(doc->file.password);
  EXPECT_EQ(doc->status->text, "The PDF will be saved without a password.");

  // Image options: every page, or the current page alone.
  doc->exports.image_resolution = 2;
  doc->exports.image_format = ImageFileFormat::Jpeg;
  // The resolution is stored as the index of a choice: 2 gives 300 pixels per inch.
  ImageExportOptions all = export_image_options(*doc);
  EXPECT_EQ(all.pages, (std::vector<std::uint64_t>{0, 1, 2, 3}));
  EXPECT_EQ(all.resolution, 300u);
  EXPECT_EQ(all.format, ImageFileFormat::Jpeg);
  doc->exports.image_this_page = true;
  // Both current_page and the page list count from 0, so 2 is the third page.
  doc->view.current_page = 2;
  EXPECT_EQ(export_image_options(*doc).pages, (std::vector<std::uint64_t>{2}));
}

TEST_F(ExportFixture, ChosenFilesFinishTheCopyAndCancellingLeavesEverythingAsItWas) {
  open(marked_pdf());
  // The injected paths are the answer of the next dialog, so they are set before the call that
  // opens it. An empty list means that nothing was chosen.
  platform::file_dialog_inject({});  // cancelled
  // Without a path, success means only that a choice was asked for. The copy is made, or given up,
  // when export_file_choice_poll takes the answer.
  ASSERT_TRUE(flatten_save_copy_now(app, *doc, std::nullopt));
  export_file_choice_poll(app, *doc);
  EXPECT_FALSE(doc->exports.file_choice);
  EXPECT_FALSE(doc->status);

  platform::file_dialog_inject({(dir / "chosen").string()});  // no extension: ".pdf" is added
  ASSERT_TRUE(flatten_save_copy_now(app, *doc, std::nullopt));
  export_file_choice_poll(app, *doc);
  EXPECT_TRUE(fs::exists(dir / "chosen.pdf"));
  EXPECT_EQ(doc->status->text, "Saved chosen.pdf. Its markup can’t be moved or changed.");

  platform::file_dialog_inject({(dir / "folder").string()});
  ASSERT_TRUE(export_images_start(app, *doc, {ImageFileFormat::Png, 72, {0}}, std::nullopt));
  // The folder isn't known until the poll, so no run exists between the start and the poll.
  EXPECT_FALSE(doc->exports.image_export);
  export_file_choice_poll(app, *doc);
  ASSERT_TRUE(doc->exports.image_export);
  wait_export(app, *doc);
  EXPECT_TRUE(fs::exists(dir / "folder" / "Report – page 1.png"));
}

}  // namespace
}  // namespace norvane
