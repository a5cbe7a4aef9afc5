// Self-test group "Sample report": the illustrated report as the rest of the program
// sees it — its pages, outline, form page, scanned page, texts, title, form
// dictionary, the edit-operation core's view of its first page, and its form filled,
// saved and read back.
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "base/text.h"
#include "documents/save.h"
#include "images_placements.h"
#include "ops_document.h"
#include "pdf/doc_calls.h"
#include "pdf/form_test_jobs.h"
#include "samples/sample.h"
#include "samples/sample_jobs.h"
#include "selftest/selftest.h"
#include "view/view_geometry.h"

namespace norvane {

namespace {

// The position in this list is also the page index the entry must point at: "Budget" is at index 1
// and so belongs to the second page.
constexpr std::array<std::string_view, 5> kOutlineTitles = {"Highlights", "Budget", "Membership form", "Autumn meeting",
                                                            "Thanks"};

// The page's text, or nothing for a page the document doesn't have.
std::string page_text(SelfTestContext& ctx, SelfTestDoc& doc, std::size_t page) {
  if (page >= doc.file.info.pages.size()) return {};
  return page_chars_text(*worker_page_chars(*ctx.app.worker, doc.file, page));
}

// A page with no characters counts as blank, and so does one holding just white space. The page
// index isn't checked here, so the caller has to know that the page exists.
bool page_text_is_blank(SelfTestContext& ctx, SelfTestDoc& doc, std::size_t page) {
  for (const PageChar& c : *worker_page_chars(*ctx.app.worker, doc.file, page)) {
    if (!is_white_space(c.ch)) return false;
  }
  return true;
}

bool contains_all(const std::string& text, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) {
    if (text.find(part) == std::string::npos) return false;
  }
  return true;
}

}  // namespace

// Titles, order and targets must all match. Comparing the sizes first keeps the index inside
// kOutlineTitles, and an entry without a page fails even when its title is right.
bool selftest_report_outline_ok(const std::vector<OutlineItem>& outline) {
  if (outline.size() != kOutlineTitles.size()) return false;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const OutlineItem& item = outline[i];
    if (item.title != kOutlineTitles[i] || !item.has_page || item.page != static_cast<std::int64_t>(i)) return false;
  }
  return true;
}

// Keeps "no form" apart from "a form without fields": a missing or malformed /AcroForm or /Fields
// gives nothing, while an empty /Fields array gives 0.
std::optional<std::size_t> selftest_acroform_field_count(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return std::nullopt;
  auto doc = core::open_document(bytes, std::nullopt);
  if (!doc) return std::nullopt;
  // QPDF reports damaged objects by throwing, which is turned into the same empty answer.
  try {
    QPDFObjectHandle form = doc.value().pdf->getRoot().getKey("/AcroForm");
    if (!form.isDictionary()) return std::nullopt;
    QPDFObjectHandle fields = form.getKey("/Fields");
    if (!fields.isArray()) return std::nullopt;
    // Counts the entries of the /Fields array itself, so the children of a field with /Kids would
    // not be added.
    return static_cast<std::size_t>(fields.getArrayNItems());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Answers the verdict together with the number of text runs, which goes into the check's message.
// Page 1 passes with exactly one image, known widths for every run and at least one run in a Times
// font.
std::pair<bool, std::size_t> selftest_report_first_page_ok(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return {false, 0};
  auto doc = core::open_document(bytes, std::nullopt);
  if (!doc) return {false, 0};
  auto objects = core::list_page_images(*doc.value().pdf, 0);
  if (!objects) return {false, 0};
  const auto& texts = objects.value().texts;
  // With no text runs all_editable would stay true, but times stays false, so a page without text
  // still fails.
  bool times = false, all_editable = true;
  for (const auto& run : texts) {
    all_editable = all_editable && run.widths_known;
    times = times || (run.widths_known && run.font.find("Times") != std::string::npos);
  }
  return {objects.value().images.size() == 1 && times && all_editable, texts.size()};
}

// Checks the report as opened, then the bytes of a save made in memory, and last a filled copy
// saved to disk. The form is filled at the end, so the earlier checks see the report untouched.
void selftest_sample_report(SelfTestContext& ctx) {
  PdfWorker& worker = *ctx.app.worker;
  selftest_start_group(ctx, "Sample report");

  auto built = worker_call_sync(worker, sample_report_job());
  // A report that can't be built and one that can't be opened both leave this empty, so a single
  // check covers the two failures.
  std::optional<SelfTestDoc> opened;
  if (built) opened = selftest_open_fixture(ctx, std::move(*built), "Garden report.pdf");
  if (!opened) {
    selftest_check(ctx, "makes the sample report", false, "it didn't open");
    return;
  }
  SelfTestDoc& doc = *opened;
  // This is a copy, so the checks below go on describing the document as it was opened even though
  // doc.file is refreshed after the fill.
  const DocInfo info = doc.file.info;

  // Starting from the page count makes an empty document fail, although the loop would then find
  // nothing wrong.
  bool letter = info.pages.size() == 5;
  for (const PageInfo& p : info.pages) {
    const PageSize size = displayed_size(p);
    letter = letter && size.width == 612.0f && size.height == 792.0f;
  }
  selftest_check(ctx, "has five US Letter pages", letter, std::to_string(info.pages.size()));

  std::string titles;
  for (const OutlineItem& item : info.outline) titles += (titles.empty() ? "" : ", ") + debug_quoted(item.title);
  selftest_check(ctx, "has an outline of five entries pointing at pages 1–5", selftest_report_outline_ok(info.outline),
                 "[" + titles + "]");

  const std::uint64_t widgets = info.pages.size() > 2 ? info.pages[2].widgets : 0;
  selftest_check(ctx, "the form page has five fields", widgets == 5, std::to_string(widgets));

  // The page count has to be tested first, because page_text_is_blank doesn't check its index.
  const bool scan = info.pages.size() > 3 && info.pages[3].scanned && page_text_is_blank(ctx, doc, 3);
  selftest_check(ctx, "page 4 is a scan without text", scan, "page 4 has text or no full-page image");

  const std::string first = page_text(ctx, doc, 0);
  selftest_check(ctx, "page 1 has the title and the prose",
                 contains_all(first, {"Riverside Community Garden", "best season yet", kSampleContactPhone}), first);

  const std::string second = page_text(ctx, doc, 1);
  // The last phrase is spelled with the curly apostrophe U+2019; a straight one in the page text
  // would not match.
  selftest_check(ctx, "page 2 has the budget table", contains_all(second, {"New raised beds", "$4,650", "city\u2019s"}),
                 second);

  // The title is optional, and an absent one compares as unequal, so it fails the check without
  // being dereferenced.
  selftest_check(ctx, "the title is set", info.title == "Riverside Community Garden \u2013 Annual Report 2026",
                 info.title ? "Some(" + debug_quoted(*info.title) + ")" : std::string("None"));

  auto saved = worker_save_bytes(worker, doc.file.id);
  // A failed save becomes an empty buffer, which both functions that read it below answer as a
  // failure.
  const std::vector<std::uint8_t> bytes = saved ? std::move(*saved) : std::vector<std::uint8_t>{};

  const auto fields = selftest_acroform_field_count(bytes);
  selftest_check(ctx, "the fields are listed in /AcroForm", fields == 5u,
                 fields ? fmt::format("Some({})", *fields) : std::string("None"));

  const auto [sees, runs] = selftest_report_first_page_ok(bytes);
  selftest_check(ctx, "the engine sees page 1's photo and editable standard-font text", sees,
                 fmt::format("{} runs", runs));

  // Filling the form through the engine, saving it the ordinary way and reading the
  // values back from the saved file.
  Expected<Done> fill = Done{};
  // Failure comes on two levels: the call itself may give an error, or the job may run and report
  // one in its outcome. Both end up in fill, so the final check can show either.
  if (auto outcome = worker_call_sync(worker, selftest_fill_job(doc.file.id)); !outcome) {
    fill = unexpected(outcome.error());
  } else if (outcome->failure) {
    fill = unexpected(*outcome->failure);
  } else {
    // The bytes from before the fill become the undo step, and then the document's facts are read
    // again from the engine.
    push_undo(doc.file, std::move(outcome->before), "Fill");
    worker_doc_info(worker, doc.file);
  }
  const std::filesystem::path path = ctx.folder / "report-filled.pdf";
  const bool filled_saved = save_doc_to(ctx.app, doc.file, doc.status, path);
  // The values are read from the file on disk, not from the open document, so the check covers the
  // save as well as the fill.
  const auto readback = worker_call_sync(worker, selftest_fields_job(selftest_read_file(path)));
  selftest_check(
      ctx, "its fields fill, and the saved file keeps the values",
      fill && filled_saved && readback && readback->checked == true && readback->full_name == kReportTestName,
      fmt::format("{} saved={} {}", selftest_debug_outcome(fill), filled_saved, debug_text(readback)));
  worker_close(worker, doc.file.id);
}

}  // namespace norvane
