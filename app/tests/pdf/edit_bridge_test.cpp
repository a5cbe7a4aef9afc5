/*
 * Runs batches of JSON operations against documents held by a PDF worker thread and checks what
 * comes back. Each test spawns its own worker, and most open a fixture as a `DocFile`, the
 * caller's record of undo, redo, version and page facts, while the engine holds the document
 * itself. A batch goes in through `worker_apply_ops`, and the tests then compare both sides: the
 * record's fields, and the bytes fetched again with `current_bytes`. Further tests cover
 * encrypting loose bytes, drawing a page to RGB, and the sentences shown for damaged files.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>

#include "ops.h"
#include "ops_document.h"
#include "pdf/doc_calls.h"
#include "pdf/doc_file.h"
#include "pdf/edit_bridge.h"
#include "pdf/engine.h"
#include "pdf/page_change_jobs.h"
#include "pdf/worker.h"
#include "pdf_fixtures.h"
#include "samples/sample_test_jobs.h"
#include "test_support.h"

namespace norvane {
namespace {

using nlohmann::json;
using test::Bytes;
using test::current_bytes;
using test::labels;
using test::open_documents;
using test::PageSpec;
using test::with_id_removed;

// One page with a text field that exists only as a widget of the page: a
// "complete_form" finds one field on it.
Bytes orphan_widget_pdf() {
  // Objects 1 to 4 are the catalog, page tree, font and image; 5 is the content, 6 the page.
  PageSpec page("BT /F1 12 Tf 10 150 Td (Form) Tj ET", "/Annots [7 0 R]");
  return test::to_bytes(test::make_pdf({page}, [](test::PdfBuilder& b, const std::vector<int>& pages) {
    // The page above already names this widget as 7 0 R, and the widget names its page as 6 0 R.
    // Both numbers are written by hand before the objects exist, so they hold only while the
    // builder numbers objects in this order.
    int widget = b.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [20 20 120 40] /P 6 0 R >>");
    // Throwing here makes a change in the builder's numbering show up as a broken fixture.
    // Otherwise the page's annotation reference would point elsewhere and the form tests would
    // fail for no visible reason.
    if (widget != 7 || pages.at(0) != 6) throw std::logic_error("fixture objects moved");
    return std::string();
  }));
}

// Whether the bytes' catalog has an interactive form that lists fields.
bool has_form_fields(const Bytes& bytes) {
  auto doc = core::open_document(bytes, std::nullopt);
  // Throws instead of answering false, so that bytes which can't be opened are not mistaken for a
  // document without a form.
  if (!doc) throw std::runtime_error(doc.error().message);
  QPDFObjectHandle form = doc.value().pdf->getRoot().getKey("/AcroForm");
  return form.isDictionary() && form.getKey("/Fields").isArray() && form.getKey("/Fields").getArrayNItems() > 0;
}

// The tests compare the whole `redacted` object for equality, so a batch that removes nothing must
// still report these six totals, each as 0. A new total in the reply has to be added here too.
const json kZeroTotals = {{"annotations_removed", 0}, {"glyphs_removed", 0}, {"images_changed", 0},
                          {"images_removed", 0},      {"paths_removed", 0},  {"runs_removed_whole", 0}};

// --- A batch as one step -------------------------------------------------------

TEST(EditBridge, BatchBecomesOneUndoStepAndRefreshesTheDocument) {
  auto w = test::spawn_worker();
  DocFile f = test::open_doc(*w, orphan_widget_pdf());
  const Bytes before = current_bytes(*w, f);
  // Without this check, finding form fields after the batch would prove nothing, as they might
  // have been there from the start.
  ASSERT_FALSE(has_form_fields(before));
  // A made-up redo entry and, below, one page of cached characters: both must be gone after the
  // batch, since they belong to the document as it was before.
  f.redo.push_back(UndoEntry{"undone", std::make_shared<const DocSnapshot>()});
  worker_page_chars(*w, f, 0);
  ASSERT_EQ(f.char_cache.size(), 1u);

  auto reply = worker_apply_ops(*w, f, "Complete Form", json::array({{{"op", "complete_form"}}}));
  ASSERT_TRUE(reply.has_value()) << reply.error();

  // `results` has one entry for each operation, in the batch's order; the single field counted is
  // the fixture's one widget.
  EXPECT_EQ((*reply)["results"], json::array({{{"fields", 1}}}));
  EXPECT_EQ((*reply)["redacted"], kZeroTotals);
  EXPECT_TRUE((*reply)["size"].is_number_unsigned());
  EXPECT_EQ(labels(f.undo), std::vector<std::string>{"Complete Form"});
  // Nothing had changed the document since it was opened: the undo step holds the
  // very bytes it was opened from.
  EXPECT_EQ(f.undo.back().snapshot->bytes, orphan_widget_pdf());
  EXPECT_TRUE(f.redo.empty());
  // The version starts at 1, and the batch makes it 2. The undo further down makes it 3 rather
  // than going back to 1, so a version number is not used again for other content.
  EXPECT_EQ(f.version, 2u);
  EXPECT_TRUE(f.modified);
  EXPECT_TRUE(f.char_cache.empty());
  EXPECT_EQ(f.page_count(), 1u);
  EXPECT_EQ(f.info.pages.at(0).widgets, 1u);
  // The engine holds the core's result under the same id.
  EXPECT_TRUE(has_form_fields(current_bytes(*w, f)));
  // The result replaced the old document in the engine; a second open document here would mean
  // that the old one was left behind.
  EXPECT_EQ(open_documents(*w), 1u);

  // Undo brings back the bytes from before the batch.
  ASSERT_TRUE(worker_swap_bytes(*w, f, false).value());
  EXPECT_EQ(current_bytes(*w, f), before);
  // The step moves from the undo list to the redo list and keeps its label.
  EXPECT_EQ(labels(f.redo), std::vector<std::string>{"Complete Form"});
  EXPECT_TRUE(f.undo.empty());
  EXPECT_EQ(f.version, 3u);
}

TEST(EditBridge, BatchAfterAChangeThroughPdfiumStartsFromTheChangedDocument) {
  auto w = test::spawn_worker();
  DocFile f = test::open_doc(*w, worker_call_sync(*w, markers_pdf_job({"Marker A", "Marker B"}, {})).value());
  // Turns the second page (index 1) by one quarter turn. The job runs straight on the worker and
  // is given only the document's id, so the change is made in the engine's copy and not in the
  // bytes the file was opened from.
  auto turned = worker_call_sync(*w, RotatePagesJob{{1}, 1, f.id}).value();
  ASSERT_FALSE(turned.message);
  // Taken after the turn and before the batch: this is the state the undo step has to hold.
  const Bytes changed = current_bytes(*w, f);

  json text = {{"page", 0}, {"x", 72}, {"y", 72}, {"size", 12}, {"text", "Checked"}};
  auto reply = worker_apply_ops(*w, f, "Add Text", json::array({{{"op", "add_texts"}, {"texts", {text}}}}));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  // Both the undo step and the new document keep the turn made through PDFium.
  EXPECT_EQ(with_id_removed(f.undo.back().snapshot->bytes), changed);
  // Reading the result back shows both changes together: rotations of 0 and 90 from the turn, and
  // the new text on page index 0 from the batch.
  const PageFacts after = worker_call_sync(*w, PagesTestGeometryJob{current_bytes(*w, f)}).value();
  EXPECT_EQ(after.rotations, (std::vector<std::uint16_t>{0, 90}));
  ASSERT_EQ(after.texts.size(), 2u);
  EXPECT_NE(after.texts[0].find("Checked"), std::string::npos);
}

// No operations does not mean no step: the batch still adds its label to the undo list, raises the
// version from 1 to 2 and marks the document modified. The undo limit test relies on this to make
// steps cheaply.
TEST(EditBridge, EmptyBatchStillRewritesTheDocumentAsOneStep) {
  auto w = test::spawn_worker();
  DocFile f = test::open_doc(*w, orphan_widget_pdf());
  auto reply = worker_apply_ops(*w, f, "Nothing", json::array());
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ((*reply)["results"], json::array());
  EXPECT_EQ((*reply)["redacted"], kZeroTotals);
  EXPECT_EQ(labels(f.undo), std::vector<std::string>{"Nothing"});
  EXPECT_EQ(f.version, 2u);
  EXPECT_TRUE(f.modified);
}

TEST(EditBridge, UndoStackKeepsTheNewestFiftyBatches) {
  auto w = test::spawn_worker();
  DocFile f = test::open_doc(*w, orphan_widget_pdf());
  // The 51 batches are labelled "step 0" to "step 50". With room for 50, the oldest is dropped,
  // which leaves "step 1" at the front.
  for (int i = 0; i < 51; ++i) {
    ASSERT_TRUE(worker_apply_ops(*w, f, "step " + std::to_string(i), json::array()).has_value());
  }
  ASSERT_EQ(f.undo.size(), kUndoLimit);
  EXPECT_EQ(f.undo.front().label, "step 1");
  EXPECT_EQ(f.undo.back().label, "step 50");
  // Dropping an undo step doesn't touch the version: it starts at 1 and rises by one for each of
  // the 51 batches.
  EXPECT_EQ(f.version, 52u);
}

// A batch that encrypts its result still leaves an open, readable document: the
// engine loads the new bytes with the batch's password and holds them decrypted.
TEST(EditBridge, BatchThatEncryptsLoadsWithItsPassword) {
  auto w = test::spawn_worker();
  DocFile f = test::open_doc(*w, orphan_widget_pdf());
  // The two encrypt operations carry different passwords, so the reload works only if the engine
  // tries the one that fits the file as the batch left it.
  json ops = json::array({{{"op", "complete_form"}},
                          {{"op", "encrypt"}, {"user_password", "first"}, {"owner_password", ""}},
                          {{"op", "encrypt"}, {"user_password", "last"}, {"owner_password", "owner"}}});
  auto reply = worker_apply_ops(*w, f, "Protect", ops);
  ASSERT_TRUE(reply.has_value()) << reply.error();
  // Index 1 is the first of the two encrypt operations; index 0 belongs to `complete_form`.
  EXPECT_EQ((*reply)["results"][1], json({{"encrypted", true}}));
  EXPECT_EQ(f.version, 2u);
  EXPECT_EQ(f.page_count(), 1u);
  // What the engine saves carries no security and holds the completed form.
  Bytes now = current_bytes(*w, f);
  EXPECT_TRUE(has_form_fields(now));
  // Opening the saved bytes with no password confirms that the protection is not carried over into
  // what the engine saves.
  auto plain = worker_open(*w, now, std::nullopt, "copy.pdf", std::nullopt);
  EXPECT_TRUE(plain.has_value());
}

// --- Failing batches change nothing ----------------------------------------------

TEST(EditBridge, FailingBatchChangesNothing) {
  auto w = test::spawn_worker();
  const json complete = {{"op", "complete_form"}};
  const json add_text = {{"op", "add_text"},     {"page", 0},          {"x", 10},      {"y", 10}, {"size", 12},
                         {"font", "Comic Sans"}, {"color", {0, 0, 0}}, {"text", "new"}};
  // The core's own sentence for the failing second operation (a font it refuses),
  // without its field.
  const Bytes fixture = orphan_widget_pdf();
  // The same two operations are run directly through the core to learn the expected sentence, so
  // the test doesn't break when the core rewords it.
  core::EditRequest request;
  request.ops.push_back(core::op::CompleteForm{});
  // `std::get` throws if the operation was refused while being parsed. The unknown font therefore
  // has to get through parsing and fail only when the batch is applied, after the first operation.
  request.ops.push_back(std::get<core::Op>(core::deserialize_op(add_text)));
  auto direct = core::apply_ops(fixture, request, {});
  ASSERT_FALSE(direct.ok());
  const std::string second_fails = direct.error().message;
  ASSERT_FALSE(second_fails.empty());

  struct Case {
    const char* name;
    json ops;
    // Malformed requests end in details that the test doesn't pin down, so for those only the
    // opening words are compared.
    std::string error;  // exact, or the beginning when `prefix`
    bool prefix;
  };
  const Case cases[] = {
      {"second operation fails after the first succeeded", json::array({complete, add_text}), second_fails, false},
      {"list that is not an array", complete, "Bad engine request: ", true},
      {"unknown operation", json::array({{{"op", "paint"}}}), "Bad engine request: ", true},
      {"missing field", json::array({complete, {{"op", "encrypt"}, {"owner_password", ""}}}),
       "Bad engine request: ", true},
      {"empty password", json::array({{{"op", "encrypt"}, {"user_password", ""}, {"owner_password", ""}}}),
       "Choose a password.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case opens the fixture afresh, so that a change leaking out of one failed batch can't
    // hide or cause a failure in the next.
    DocFile f = test::open_doc(*w, fixture);
    // The undo and redo lists get an entry each, and `modified` is set to false, so that a failing
    // batch that clears a list, adds a step or sets the flag is noticed.
    push_undo(f, Bytes{1, 2, 3}, "Earlier");
    f.redo.push_back(UndoEntry{"Undone", std::make_shared<const DocSnapshot>()});
    f.modified = false;
    const Bytes before = current_bytes(*w, f);
    const DocInfo info = f.info;

    auto got = worker_apply_ops(*w, f, "Edit", c.ops);
    ASSERT_FALSE(got.has_value());
    if (c.prefix) {
      // `rfind` with position 0 can match only at the very start, so a result of 0 means that the
      // message begins with the expected words. The size check below then requires some detail
      // after them.
      EXPECT_EQ(got.error().rfind(c.error, 0), 0u) << got.error();
      EXPECT_GT(got.error().size(), c.error.size());
    } else {
      EXPECT_EQ(got.error(), c.error);
    }
    EXPECT_EQ(current_bytes(*w, f), before);
    EXPECT_EQ(f.version, 1u);
    EXPECT_FALSE(f.modified);
    EXPECT_EQ(labels(f.undo), std::vector<std::string>{"Earlier"});
    EXPECT_EQ(labels(f.redo), std::vector<std::string>{"Undone"});
    EXPECT_EQ(f.info, info);
    worker_close(*w, f.id);
  }
}

TEST(EditBridge, ClosedDocumentAnswersThatItIsClosed) {
  auto w = test::spawn_worker();
  DocFile f = test::open_doc(*w, orphan_widget_pdf());
  worker_close(*w, f.id);
  // `f` still carries the id of the closed document. The call must answer with an error and leave
  // the record alone, with no undo step and the version still 1.
  auto got = worker_apply_ops(*w, f, "Edit", json::array());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), "The document is closed.");
  EXPECT_TRUE(f.undo.empty());
  EXPECT_EQ(f.version, 1u);
  EXPECT_FALSE(f.modified);
}

// --- Protecting bytes --------------------------------------------------------------

TEST(EncryptBytes, OutputOpensOnlyWithItsPassword) {
  auto w = test::spawn_worker();
  // This document is not passed to the encryption at all; it is open only to show, at the end,
  // that its bytes stay as they were.
  DocFile open = test::open_doc(*w, orphan_widget_pdf());
  const Bytes open_before = current_bytes(*w, open);
  const Bytes plain = test::to_bytes(test::blank_pdf(2));

  auto locked = worker_encrypt_bytes(*w, plain, "secret");
  ASSERT_TRUE(locked.has_value()) << locked.error();

  struct Case {
    const char* name;
    std::optional<std::string> password;
    bool opens;
  };
  // A missing, an empty and a wrong password must all give the same password error. "Secret"
  // differs from "secret" only in its first letter, so the comparison has to respect case.
  const Case cases[] = {
      {"no password", std::nullopt, false},
      {"empty password", "", false},
      {"wrong password", "Secret", false},
      {"its password", "secret", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = worker_open(*w, *locked, std::nullopt, "locked.pdf", c.password);
    if (!c.opens) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), OpenError::password());
      continue;
    }
    ASSERT_TRUE(got.has_value()) << debug_text(got.error());
    EXPECT_EQ(got->page_count(), 2u);
    // Closed at once, so that the count of open documents at the end is 1, the bystander alone.
    worker_close(*w, got->id);
  }
  // The open document took no part.
  EXPECT_EQ(current_bytes(*w, open), open_before);
  EXPECT_EQ(open_documents(*w), 1u);
}

TEST(EncryptBytes, RefusalsCarryTheCoreSentence) {
  auto w = test::spawn_worker();
  auto empty = worker_encrypt_bytes(*w, test::to_bytes(test::blank_pdf(1)), "");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), "Choose a password.");

  auto junk = worker_encrypt_bytes(*w, test::to_bytes("not a PDF at all"), "secret");
  ASSERT_FALSE(junk.has_value());
  EXPECT_EQ(junk.error().rfind("The PDF couldn’t be read: ", 0), 0u) << junk.error();
}

// --- Rasterizing for the core ------------------------------------------------------

TEST(EditBridgeRasterize, DrawsPageOneAtTheAskedSizeAsRgb) {
  auto w = test::spawn_worker();
  // Left half blue, right half white, on a 10 × 20 point page.
  const Bytes page = test::to_bytes(test::make_pdf({PageSpec("0 0 1 rg 0 0 5 20 re f", "", 10, 20)}));
  struct Case {
    const char* name;
    Bytes pdf;
    std::uint32_t width, height;
    std::optional<std::size_t> size;
  };
  // The expected size is width × height × 3 bytes: 10 × 20 × 3 = 600, and 4 × 6 × 3 = 72 for the
  // same page, so the asked size decides and not the page's own. Unreadable bytes, a document
  // without pages and a zero width or height give no value.
  const Case cases[] = {
      {"one page at its size", page, 10, 20, 600},
      {"scaled to the bitmap", page, 4, 6, 72},
      {"not a PDF", test::to_bytes("%PDF-1.7 nothing"), 10, 20, std::nullopt},
      {"no pages", test::to_bytes(test::blank_pdf(0)), 10, 20, std::nullopt},
      {"no width", page, 0, 20, std::nullopt},
      {"no height", page, 10, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs as a job on the worker because it uses the engine's PDFium. Capturing the case by
    // reference is fine, as the call returns only once the job is done.
    auto got = worker_call_sync(*w, [&c](Engine& e) { return rasterize_callback(e.pdfium, c.pdf, c.width, c.height); });
    ASSERT_EQ(got.has_value(), c.size.has_value());
    if (got) {
      EXPECT_EQ(got->size(), *c.size);
    }
  }

  auto pixels = worker_call_sync(*w, [&page](Engine& e) { return make_rasterize_callback(e.pdfium)(page, 10, 20); });
  ASSERT_TRUE(pixels.has_value());
  auto at = [&](std::uint32_t x, std::uint32_t y) {
    // Rows follow each other without padding, 10 pixels of 3 bytes each: pixel (8, 1) starts at (1
    // × 10 + 8) × 3 = 54.
    std::size_t i = (std::size_t{y} * 10 + x) * 3;
    return std::vector<int>{(*pixels)[i], (*pixels)[i + 1], (*pixels)[i + 2]};
  };
  // Blue as 0, 0, 255 also fixes the byte order, since blue, green, red would give 255, 0, 0.
  // Samples near the top and bottom of both halves show that the fill covers the full height.
  EXPECT_EQ(at(1, 1), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(at(1, 18), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(at(8, 1), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(at(8, 18), (std::vector<int>{255, 255, 255}));
}

}  // namespace
}  // namespace norvane

namespace norvane {
namespace {

// Files that open and show but that the core refuses to edit: the person reads what the
// damage means, not the PDF library's words, which go to the log.
TEST(EditRefusals, DamagedFilesAreRefusedInPlainWords) {
  auto w = test::spawn_worker();
  // One page whose content is object 4, with these entries and data, referred to as `contents`.
  auto page_pdf = [](const std::string& content_entries, const std::string& data, const std::string& contents) {
    // Objects are numbered in the order they are added: 1 the catalog, 2 the page tree, 3 the
    // page, 4 the content. The references written into the dictionaries depend on that order.
    test::PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + contents + " >>");
    b.add_stream(content_entries, data);
    return b.finish(1);
  };
  // Plain drawing operators, not compressed data. Labelled with /FlateDecode they can't be
  // inflated, which is the damage the first case needs.
  const std::string square = "0 0 1 rg 72 72 100 100 re f";
  struct Case {
    const char* what;
    std::string pdf;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"content stream said to be deflated that isn’t", page_pdf("/Filter /FlateDecode", square, "4 0 R"),
       "This PDF is damaged in a way that can’t be edited: one of its streams can’t be read."},
      {"page tree that loops back to its root", test::looping_tree_pdf("Potato"),
       "This PDF is damaged in a way that can’t be edited: its list of pages loops back on itself."},
  };
  for (const Case& c : cases) {
    const std::string& pdf = c.pdf;
    // Opening has to succeed for both files; the refusal comes only when an edit is tried.
    DocFile f = test::open_doc(*w, test::to_bytes(pdf));
    const Bytes before = current_bytes(*w, f);
    auto reply = worker_apply_ops(*w, f, "Remove Text",
                                  json::array({{{"op", "remove_text"}, {"page", 0}, {"rects", {{0, 0, 612, 792}}}}}));
    ASSERT_FALSE(reply) << c.what;
    EXPECT_EQ(reply.error(), c.sentence) << c.what;
    EXPECT_EQ(current_bytes(*w, f), before) << c.what;
    EXPECT_TRUE(f.undo.empty()) << c.what;
  }
  // Content that names a missing object is the null object: the page has no content,
  // and the edit goes on. The core's words for a missing part still read plainly.
  {
    // The builder makes only objects 1 to 4, so 9 0 R refers to nothing, and the square in object
    // 4 is not used by the page.
    DocFile f = test::open_doc(*w, test::to_bytes(page_pdf("", square, "9 0 R")));
    auto reply = worker_apply_ops(*w, f, "Remove Text",
                                  json::array({{{"op", "remove_text"}, {"page", 0}, {"rects", {{0, 0, 612, 792}}}}}));
    EXPECT_TRUE(reply) << (reply ? std::string() : reply.error());
  }
  EXPECT_EQ(plain_refusal("The PDF couldn’t be read: object 9 0 is missing."),
            "This PDF is damaged in a way that can’t be edited: a part it refers to is missing.");
  // Other refusals keep their own sentence.
  EXPECT_EQ(plain_refusal("This PDF has no page 3."), "This PDF has no page 3.");
  // This sentence starts just like the one for a missing object but comes back unchanged, so the
  // choice depends on what follows the opening words and not on the opening alone.
  EXPECT_EQ(plain_refusal("The PDF couldn’t be read: unable to find trailer dictionary."),
            "The PDF couldn’t be read: unable to find trailer dictionary.");
}

}  // namespace
}  // namespace norvane
