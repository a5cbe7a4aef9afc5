/*
 * Drives the blocking PDF calls against a real worker thread and checks both halves of an open
 * document: the DocFile the caller holds and the document the thread keeps under the same id. A
 * test typically spawns its own worker, opens bytes built in memory, makes a call, then compares
 * the DocFile's version, undo and redo stacks and caches with the bytes read back from the thread.
 * The version starts at 1 on opening and rises by one with a successful replace, swap or refresh,
 * so an unchanged version shows that a failed call altered nothing. The last tests cover a stopped
 * thread and reading files from disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pdf/doc_calls.h"
#include "pdf/doc_file.h"
#include "pdf/engine.h"
#include "pdf/worker.h"
#include "pdf_fixtures.h"
#include "test_support.h"

namespace norvane {

// gtest finds this overload by argument-dependent lookup, which ignores the using-directive behind
// an unnamed namespace. It therefore has to stay in norvane itself; moved into the block below, it
// would no longer be found and failures would print raw bytes.
void PrintTo(const OpenError& e, std::ostream* os) { *os << debug_text(e); }

namespace {

using test::Bytes;
using test::current_bytes;
using test::labels;
using test::open_documents;
using test::PageSpec;
using test::with_id_removed;

// Makes one page for each string. The text goes unescaped into a PDF literal string, so callers
// must avoid backslashes and unbalanced parentheses, which would change or break the page's
// content.
Bytes text_pdf(const std::vector<std::string>& page_texts) {
  std::vector<PageSpec> pages;
  for (const std::string& t : page_texts) {
    pages.emplace_back(fmt::format("BT /F1 12 Tf 10 150 Td ({}) Tj ET", t));
  }
  return test::to_bytes(test::make_pdf(pages));
}

// --- Opening -----------------------------------------------------------------

TEST(WorkerOpen, PasswordsAndTheSavePassword) {
  auto w = test::spawn_worker();
  Bytes plain = test::to_bytes(test::blank_pdf(2));
  // The user password is "u" and the owner password is "o". The cases try the user one.
  Bytes locked = test::qpdf_encrypt(plain, "u", "o");
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<std::string> password;
    // When set, the open must fail with this error and save_password is not looked at. When empty,
    // the open must succeed.
    std::optional<OpenError> error;
    // The password the opened document should keep. An empty one given for a plain file is
    // dropped, while "p" is kept even though that file needs none.
    std::optional<std::string> save_password;
  };
  const Case cases[] = {
      {"protected, no password", locked, std::nullopt, OpenError::password(), std::nullopt},
      {"protected, empty password", locked, "", OpenError::password(), std::nullopt},
      {"protected, wrong password", locked, "x", OpenError::password(), std::nullopt},
      {"protected, its password", locked, "u", std::nullopt, "u"},
      {"plain, empty password", plain, "", std::nullopt, std::nullopt},
      {"plain, no password", plain, std::nullopt, std::nullopt, std::nullopt},
      {"plain, a password", plain, "p", std::nullopt, "p"},
      {"not a PDF", test::to_bytes("%PDF-nothing"), std::nullopt, OpenError::other(kDamagedPdf), std::nullopt},
      {"no pages", test::to_bytes(test::blank_pdf(0)), std::nullopt, OpenError::other("This PDF has no pages."),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = worker_open(*w, c.bytes, std::nullopt, "x.pdf", c.password);
    if (c.error) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), *c.error);
      // A failed open returns no DocFile, so there is no id to close.
      continue;
    }
    ASSERT_TRUE(got.has_value()) << debug_text(got.error());
    // Both `plain` and `locked` come from the same two-page PDF, so one count fits every case that
    // opens.
    EXPECT_EQ(got->page_count(), 2u);
    EXPECT_EQ(got->password, c.save_password);
    worker_close(*w, got->id);
  }
  // Nothing of the failed opens stays on the PDF thread.
  EXPECT_EQ(open_documents(*w), 0u);
}

TEST(OpenError, DebugText) {
  EXPECT_EQ(debug_text(OpenError::password()), "Password");
  EXPECT_EQ(debug_text(OpenError::other("This PDF has no pages.")), "Other(\"This PDF has no pages.\")");
  EXPECT_EQ(debug_text(OpenError::other("a \"b\"\\\n")), "Other(\"a \\\"b\\\"\\\\\\n\")");
}

TEST(WorkerOpen, NewDocumentFileAndItsIds) {
  auto w = test::spawn_worker();
  Bytes bytes = text_pdf({"one", "two"});
  auto first = worker_open(*w, bytes, std::filesystem::path("/docs/a.pdf"), "a.pdf", std::nullopt);
  ASSERT_TRUE(first.has_value());
  const DocFile& f = *first;
  EXPECT_EQ(f.name, "a.pdf");
  EXPECT_EQ(f.path, std::filesystem::path("/docs/a.pdf"));
  EXPECT_EQ(f.size, bytes.size());
  EXPECT_EQ(f.version, 1u);
  EXPECT_FALSE(f.modified);
  EXPECT_TRUE(f.undo.empty());
  EXPECT_TRUE(f.redo.empty());
  // Both caches start empty and are filled on request, so opening a document fetches no page text
  // or links.
  EXPECT_TRUE(f.char_cache.empty());
  EXPECT_TRUE(f.link_cache.empty());
  EXPECT_FALSE(f.busy.has_value());
  EXPECT_EQ(f.page_count(), 2u);

  // A failed open still uses up its id; the next one gets the id after it.
  auto failed = worker_open(*w, test::to_bytes(test::blank_pdf(0)), std::nullopt, "", std::nullopt);
  ASSERT_FALSE(failed.has_value());
  auto second = worker_open(*w, bytes, std::nullopt, "b", std::nullopt);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->id, f.id + 2);
  // Three opens, two documents: the failed one took an id but left nothing on the thread.
  EXPECT_EQ(open_documents(*w), 2u);
}

TEST(WorkerOpen, FileWithABrokenPageShowsAndSavesAllItsPages) {
  auto w = test::spawn_worker();
  test::PdfBuilder b;
  // The catalog and page tree get their numbers before they have contents, because the pages name
  // the tree as their parent and the tree in turn lists the pages.
  int root = b.reserve();
  int tree = b.reserve();
  int p1 = b.add(fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 100 100] >>", tree));
  int p3 = b.add(fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 300 300] >>", tree));
  // Object 999 is never added, so the middle entry points at nothing while /Count still says 3.
  b.set(tree, fmt::format("<< /Type /Pages /Kids [{} 0 R 999 0 R {} 0 R] /Count 3 >>", p1, p3));
  b.set(root, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", tree));
  DocFile f = test::open_doc(*w, test::to_bytes(b.finish(root)));
  ASSERT_EQ(f.page_count(), 3u);
  // The first page is 100 wide and the last 300, so a width of 300 at index 2 proves the broken
  // page keeps its place and doesn't shift the later one down.
  EXPECT_FLOAT_EQ(f.info.pages[2].x1, 300);

  // Saves and opens the result again, since a save could drop the broken page even if the open
  // document still counted it.
  DocFile again = test::open_doc(*w, current_bytes(*w, f));
  EXPECT_EQ(again.page_count(), 3u);
  EXPECT_FLOAT_EQ(again.info.pages[2].x1, 300);
}

// --- Closing and reading back ------------------------------------------------

TEST(WorkerClose, ClosedDocumentIsGoneAndUnknownIdsChangeNothing) {
  auto w = test::spawn_worker();
  DocFile a = test::open_doc(*w, text_pdf({"a"}));
  DocFile b = test::open_doc(*w, text_pdf({"b"}));
  // No document has this id. The close must return quietly and leave both open ones alone.
  worker_close(*w, 999999);
  EXPECT_EQ(open_documents(*w), 2u);
  worker_close(*w, a.id);
  EXPECT_EQ(open_documents(*w), 1u);
  auto bytes = worker_save_bytes(*w, a.id);
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error(), "The document is closed.");
  EXPECT_TRUE(worker_save_bytes(*w, b.id).has_value());
}

// --- Replacing, undo and redo ------------------------------------------------

TEST(WorkerReplace, RecordsOneUndoStepAndRefreshes) {
  auto w = test::spawn_worker();
  DocFile f = test::open_doc(*w, text_pdf({"a"}));
  Bytes before = current_bytes(*w, f);
  // Planted so that there is something for the replace to clear. Its empty snapshot is never
  // loaded, so it needn't be a valid PDF.
  f.redo.push_back(UndoEntry{"old redo", std::make_shared<const DocSnapshot>()});

  ASSERT_TRUE(worker_replace_bytes(*w, f, "Insert Pages", text_pdf({"a", "b", "c"})).has_value());
  EXPECT_EQ(f.page_count(), 3u);
  EXPECT_EQ(f.version, 2u);
  EXPECT_TRUE(f.modified);
  EXPECT_EQ(labels(f.undo), std::vector<std::string>{"Insert Pages"});
  // The step holds the document as it was before the replace. Its id is removed first, so a
  // differing file id alone can't fail the comparison.
  EXPECT_EQ(with_id_removed(f.undo.back().snapshot->bytes), before);
  EXPECT_TRUE(f.redo.empty());
}

TEST(WorkerReplace, FailureLeavesDocumentAndFileAsTheyWere) {
  auto w = test::spawn_worker();
  DocFile f = test::open_doc(*w, text_pdf({"a", "b"}));
  Bytes before = current_bytes(*w, f);
  auto got = worker_replace_bytes(*w, f, "Broken", test::to_bytes("not a pdf"));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), kNotAPdf);
  EXPECT_EQ(f.version, 1u);
  EXPECT_FALSE(f.modified);
  EXPECT_TRUE(f.undo.empty());
  EXPECT_EQ(f.page_count(), 2u);
  EXPECT_EQ(current_bytes(*w, f), before);

  // A copy shares the id, so closing through it closes the document behind `f` too. The late
  // replace must then fail without recording an undo step.
  DocFile gone = f;
  worker_close(*w, gone.id);
  auto closed = worker_replace_bytes(*w, gone, "Late", text_pdf({"x"}));
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error(), "The document is closed.");
  EXPECT_TRUE(gone.undo.empty());
}

TEST(UndoStack, KeepsTheNewestFiftyAndAnyPushEmptiesRedo) {
  DocFile f;
  // Needs no worker, as push_undo changes just the DocFile. The loop pushes 51 steps, 0 to 50, so
  // "step 0" is dropped and "step 1" becomes the oldest.
  for (int i = 0; i <= 50; ++i) push_undo(f, Bytes{static_cast<std::uint8_t>(i)}, fmt::format("step {}", i));
  ASSERT_EQ(f.undo.size(), 50u);
  EXPECT_EQ(f.undo.front().label, "step 1");
  EXPECT_EQ(f.undo.back().label, "step 50");
  EXPECT_EQ(f.undo.back().snapshot->bytes, Bytes{50});

  f.redo.push_back(UndoEntry{"undone", std::make_shared<const DocSnapshot>()});
  push_undo(f, Bytes{}, "after undo");
  EXPECT_TRUE(f.redo.empty());
  // The stack was already full, so this push dropped "step 1" to stay at 50.
  EXPECT_EQ(f.undo.size(), 50u);
  EXPECT_EQ(f.undo.back().label, "after undo");
}

TEST(WorkerSwap, UndoThenRedoGivesTheSameBytes) {
  auto w = test::spawn_worker();
  DocFile f = test::open_doc(*w, text_pdf({"one"}));
  Bytes original = current_bytes(*w, f);
  ASSERT_TRUE(worker_replace_bytes(*w, f, "Add Page", text_pdf({"one", "two"})).has_value());
  Bytes changed = current_bytes(*w, f);

  // False asks for an undo and true for a redo. The value inside the result says whether there was
  // a step to swap.
  auto undone = worker_swap_bytes(*w, f, false);
  ASSERT_TRUE(undone.has_value());
  EXPECT_TRUE(*undone);
  EXPECT_EQ(f.page_count(), 1u);
  // An undo counts as a change like any other: 1 on opening, 2 after the replace, 3 here and 4
  // after the redo. The version never goes back with the bytes.
  EXPECT_EQ(f.version, 3u);
  EXPECT_TRUE(f.undo.empty());
  // The step moves across under its own label, now holding the bytes the undo replaced, which is
  // how the redo can restore them.
  EXPECT_EQ(labels(f.redo), std::vector<std::string>{"Add Page"});
  EXPECT_EQ(current_bytes(*w, f), original);

  auto redone = worker_swap_bytes(*w, f, true);
  ASSERT_TRUE(redone.has_value());
  EXPECT_TRUE(*redone);
  EXPECT_EQ(f.page_count(), 2u);
  EXPECT_EQ(f.version, 4u);
  EXPECT_TRUE(f.redo.empty());
  EXPECT_EQ(labels(f.undo), std::vector<std::string>{"Add Page"});
  EXPECT_EQ(current_bytes(*w, f), changed);
}

TEST(WorkerSwap, SwapsAreNotLimitedAndDoNotEmptyTheOtherStack) {
  auto w = test::spawn_worker();
  DocFile f = test::open_doc(*w, text_pdf({"a"}));
  // Swaps load the snapshot they take, so the steps here need the bytes of a real PDF.
  Bytes doc = current_bytes(*w, f);
  for (int i = 0; i < 50; ++i) push_undo(f, doc, fmt::format("u{}", i));
  f.redo.push_back(UndoEntry{"r0", std::make_shared<const DocSnapshot>(DocSnapshot{doc})});
  // A redo puts its step on a full undo stack without dropping the oldest.
  ASSERT_TRUE(worker_swap_bytes(*w, f, true).value());
  // The limit of 50 applies in push_undo, not in a swap: 50 steps plus the redone "r0" make 51.
  EXPECT_EQ(f.undo.size(), 51u);
  EXPECT_EQ(f.undo.front().label, "u0");
  EXPECT_EQ(f.undo.back().label, "r0");
  // An undo leaves the older redo steps in place.
  f.redo.push_back(UndoEntry{"r1", std::make_shared<const DocSnapshot>(DocSnapshot{doc})});
  ASSERT_TRUE(worker_swap_bytes(*w, f, false).value());
  // The undo took "r0", the newest undo step, and put it on top of "r1". The back of the vector is
  // the next step to redo.
  EXPECT_EQ(labels(f.redo), (std::vector<std::string>{"r1", "r0"}));
}

TEST(WorkerSwap, NothingToSwapChangesNothing) {
  auto w = test::spawn_worker();
  DocFile f = test::open_doc(*w, text_pdf({"a"}));
  for (bool redo : {false, true}) {
    auto got = worker_swap_bytes(*w, f, redo);
    ASSERT_TRUE(got.has_value());
    // An empty stack is an ordinary success holding false, not an error.
    EXPECT_FALSE(*got);
    EXPECT_EQ(f.version, 1u);
    EXPECT_FALSE(f.modified);
  }
}

TEST(WorkerSwap, FailedSwapKeepsItsStepAndReportsWhy) {
  auto w = test::spawn_worker();
  struct Case {
    const char* name;
    bool redo;
    bool close_first;
    std::string error;
  };
  const Case cases[] = {
      {"undo of a damaged snapshot", false, false, kNotAPdf},
      {"redo of a damaged snapshot", true, false, kNotAPdf},
      {"undo in a closed document", false, true, "The document is closed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocFile f = test::open_doc(*w, text_pdf({"a", "b"}));
    Bytes before = current_bytes(*w, f);
    auto good = std::make_shared<const DocSnapshot>(DocSnapshot{before});
    auto bad = std::make_shared<const DocSnapshot>(DocSnapshot{test::to_bytes("garbage")});
    // References into the same DocFile let one body check both directions: `stack` is the one the
    // swap takes from, `other` the one it would push to.
    std::vector<UndoEntry>& stack = c.redo ? f.redo : f.undo;
    std::vector<UndoEntry>& other = c.redo ? f.undo : f.redo;
    stack.push_back(UndoEntry{"Earlier", good});
    // The closed case uses a good snapshot so that its error can come from the closed document
    // alone, not from damaged bytes.
    stack.push_back(UndoEntry{"Broken", c.close_first ? good : bad});
    other.push_back(UndoEntry{"Other", good});
    if (c.close_first) worker_close(*w, f.id);

    auto got = worker_swap_bytes(*w, f, c.redo);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.error);
    EXPECT_EQ(labels(stack), (std::vector<std::string>{"Earlier", "Broken"}));
    // Compares the shared pointers, not the bytes: the very same snapshot must still be on the
    // stack, so the step can be tried again.
    EXPECT_EQ(stack.back().snapshot, c.close_first ? good : bad);
    EXPECT_EQ(labels(other), std::vector<std::string>{"Other"});
    EXPECT_EQ(f.version, 1u);
    EXPECT_FALSE(f.modified);
    // A closed document has no bytes to read back.
    if (!c.close_first) {
      EXPECT_EQ(current_bytes(*w, f), before);
      EXPECT_EQ(f.page_count(), 2u);
    }
  }
}

// --- Refresh and page characters ----------------------------------------------

TEST(WorkerDocInfo, RefreshRaisesTheVersionEvenWhenTheDocumentIsGone) {
  auto w = test::spawn_worker();
  DocFile f = test::open_doc(*w, text_pdf({"a", "b"}));
  // Placeholder entries for page 0, tagged with version 1, which the refresh must throw away.
  f.char_cache[0] = {1, std::make_shared<const std::vector<PageChar>>()};
  f.link_cache[0] = {1, nullptr};
  worker_doc_info(*w, f);
  EXPECT_EQ(f.version, 2u);
  EXPECT_TRUE(f.modified);
  EXPECT_TRUE(f.char_cache.empty());
  EXPECT_TRUE(f.link_cache.empty());
  EXPECT_EQ(f.page_count(), 2u);

  worker_close(*w, f.id);
  // With the document gone there is nothing to read, so the refresh must keep the last known page
  // details while still raising the version.
  DocInfo kept = f.info;
  worker_doc_info(*w, f);
  EXPECT_EQ(f.version, 3u);
  EXPECT_EQ(f.info, kept);
}

TEST(WorkerPageChars, FetchedOncePerEditVersion) {
  auto w = test::spawn_worker();
  DocFile f = test::open_doc(*w, text_pdf({"Hi", "There"}));
  PageCharsRef first = worker_page_chars(*w, f, 1);
  ASSERT_TRUE(first);
  EXPECT_EQ(page_chars_text(*first), "There");
  EXPECT_EQ(worker_page_chars(*w, f, 1), first);  // the same shared list: no new fetch
  EXPECT_EQ(page_chars_text(*worker_page_chars(*w, f, 0)), "Hi");

  worker_doc_info(*w, f);
  PageCharsRef second = worker_page_chars(*w, f, 1);
  // The refresh emptied the cache, so this is a new list with equal contents: the pointers differ
  // and the characters match.
  EXPECT_NE(second, first);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(f.char_cache.at(1).first, f.version);
  EXPECT_EQ(page_chars_text(*first), "There");  // a caller's list outlives the cache entry

  worker_close(*w, f.id);
  worker_doc_info(*w, f);
  PageCharsRef closed = worker_page_chars(*w, f, 1);
  EXPECT_TRUE(closed->empty());
  // The empty answer is cached as well, so asking again about a closed document returns the same
  // list.
  EXPECT_EQ(worker_page_chars(*w, f, 1), closed);
}

TEST(WorkerBytesPageTexts, TextsOfBytesThatAreNotOpen) {
  auto w = test::spawn_worker();
  Bytes two = text_pdf({"First", "Second"});
  Bytes locked = test::qpdf_encrypt(two, "u", "o");
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<std::string> password;
    // Here an error is plain text and not an OpenError, so a missing password is reported as the
    // word "password". A PDF with no pages, which worker_open refuses, succeeds with a count of 0.
    std::optional<std::string> error;
    std::uint64_t pages;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"plain", two, std::nullopt, std::nullopt, 2, {"First", "Second"}},
      {"protected with its password", locked, "u", std::nullopt, 2, {"First", "Second"}},
      {"protected without", locked, std::nullopt, "password", 0, {}},
      {"no pages", test::to_bytes(test::blank_pdf(0)), std::nullopt, std::nullopt, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = worker_bytes_page_texts(*w, c.bytes, c.password);
    if (c.error) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), *c.error);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(got->page_count, c.pages);
    EXPECT_EQ(got->texts, c.texts);
  }
  // These calls open the bytes for their own use and must leave no document behind, even after a
  // failure.
  EXPECT_EQ(open_documents(*w), 0u);
}

// --- A PDF thread that has stopped ----------------------------------------------

TEST(BlockingCalls, StoppedPdfThreadRaisesInsteadOfWaiting) {
  auto w = test::spawn_worker();
  DocFile f = test::open_doc(*w, text_pdf({"a"}));
  push_undo(f, current_bytes(*w, f), "Edit");

  // Hold the thread inside a job, queue a call behind it, then stop the thread: the
  // queued call is never run and its caller is told.
  test::Gate gate;
  gate.hold(*w->shared);
  auto pending = std::async(std::launch::async, [&] { return worker_save_bytes(*w, f.id); });
  // Waits until the save is really queued. If the stop came first, the call would be refused on
  // arrival and the case of a job already waiting would go untested. The lock is released before
  // yielding, so the other thread can add its job.
  for (;;) {
    {
      std::lock_guard<std::mutex> g(w->shared->m);
      if (!w->shared->jobs.empty()) break;
    }
    std::this_thread::yield();
  }
  {
    std::lock_guard<std::mutex> g(w->shared->m);
    // Set under the mutex that guards the queue and while the gate still holds the thread, so the
    // thread finds both the stop and a waiting job when it returns from the held one.
    w->shared->stop = true;
  }
  w->shared->wake.notify_one();
  gate.open();
  // The future carries the exception over from the async thread, so it surfaces here.
  EXPECT_THROW(pending.get(), PdfThreadStopped);

  // Every later call fails the same way, and an undo keeps its step.
  EXPECT_THROW(worker_open(*w, text_pdf({"b"}), std::nullopt, "b", std::nullopt), PdfThreadStopped);
  EXPECT_THROW(worker_page_chars(*w, f, 0), PdfThreadStopped);
  EXPECT_THROW(worker_swap_bytes(*w, f, false), PdfThreadStopped);
  EXPECT_EQ(labels(f.undo), std::vector<std::string>{"Edit"});
}

// --- Reading document files ----------------------------------------------------------

TEST(ReadDocumentFile, OnlyRegularFilesAreRead) {
  auto dir = test::temp_folder("norvane-read");
  auto regular = dir / "a.pdf";
  {
    std::ofstream out(regular, std::ios::binary);
    out << "%PDF-1.7 bytes";
  }
  // Opening for writing and closing at once leaves a file of zero bytes.
  std::ofstream(dir / "zero.pdf", std::ios::binary).close();
  // The target is relative, so it resolves inside `dir` to the link itself.
  std::filesystem::create_symlink("loop.pdf", dir / "loop.pdf");
  auto fifo = dir / "pipe.pdf";
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here. A
  // reader that simply opened the path would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string not_regular = "It isn’t a regular file.";
  struct Case {
    const char* name;
    std::filesystem::path path;
    // When empty, the read must succeed and return the bytes written to a.pdf.
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"regular file", regular, std::nullopt},
      {"pipe without a writer", fifo, not_regular},
      {"device", "/dev/null", not_regular},
      {"folder", dir, not_regular},
      {"missing file", dir / "missing.pdf", (dir / "missing.pdf").string() + " doesn’t exist."},
      {"below a file", "/dev/null/x.pdf", "/dev/null is a file, not a folder."},
      {"empty file", dir / "zero.pdf", "zero.pdf is empty."},
      {"link to itself", dir / "loop.pdf", (dir / "loop.pdf").string() + " is a link that points to itself or loops."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = read_document_file(c.path);
    if (c.error) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), *c.error);
    } else {
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(*got, test::to_bytes("%PDF-1.7 bytes"));
    }
  }
}

}  // namespace
}  // namespace norvane
