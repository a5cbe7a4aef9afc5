// Redaction of 100 search matches across a 200-page document: Edit mode's Mark Matches
// and Apply (the matches' boxes, the page stamps, the words under the boxes, the core's
// batch, the reload and the undo step) against the edit-operation core alone applying
// the same batch to the same bytes. Reports pages per second of both and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/app_state.h"
#include "bench_support.h"
#include "documents/tabs.h"
#include "modes/edit/redaction.h"
#include "ops.h"
#include "pdf/doc_calls.h"
#include "view/view_search.h"

namespace {

using Clock = std::chrono::steady_clock;
using norvane_bench::print_ratio;
using norvane_bench::RatioReporter;
using norvane_bench::set_ratio_counters;

// Must stay even: the match check further down expects exactly half of the pages to hold an
// account number.
constexpr int kPages = 200;

// 200 US Letter pages of 40 lines; every other page holds one account number.
std::vector<std::uint8_t> account_pages() {
  norvane_bench::PdfObjects pdf;
  // The page objects start at number 4 and advance by 2, which has to agree with the numbering in
  // the loop: page i is object 4 + 2i and its content 5 + 2i, so the last page (i = 199) is 402
  // with content 403. Object 3 is the shared font.
  pdf.catalog_and_pages(kPages, 4, 2);
  pdf.add("3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n");
  for (int i = 0; i < kPages; ++i) {
    // The ' operator moves down one leading of 13 before it shows its string, so the first
    // baseline is 720 - 13 = 707 and the fortieth 720 - 40 * 13 = 200, well inside the page.
    std::string content = "BT /F1 11 Tf 13 TL 72 720 Td\n";
    for (int l = 0; l < 40; ++l) {
      // Even indexes 0, 2, ... 198 give 100 matches, one per page, each on the 21st line. The
      // printed page number is i + 1, so they read as pages 1, 3, ... 199.
      if (i % 2 == 0 && l == 20)
        content += "(Account 1234-5678 closed on page " + std::to_string(i + 1) + ".) '\n";
      else
        content += "(Line " + std::to_string(l) + " of page " + std::to_string(i + 1) + ": nothing private here.) '\n";
    }
    content += "ET\n";
    pdf.add(std::to_string(4 + 2 * i) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
            std::to_string(5 + 2 * i) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>\nendobj\n");
    pdf.add(norvane_bench::stream_object(5 + 2 * i, content));
  }
  return pdf.finish();
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Runs both sides in turn within each iteration and keeps their times in separate vectors, from
// which the ratio is made. The benchmark's own reported time covers both sides together.
void BM_RedactApply100MatchesPaired(benchmark::State& state) {
  norvane_bench::BenchWorker pdf = norvane_bench::spawn_bench_worker();
  norvane::AppShared app;
  app.worker = std::move(pdf.worker);
  auto doc = std::make_unique<norvane::Doc>();
  const std::vector<std::uint8_t> bytes = account_pages();
  auto file = norvane::worker_open(*app.worker, bytes, std::nullopt, "Accounts.pdf", std::nullopt);
  if (!file) {
    state.SkipWithError("the document didn't open");
    return;
  }
  doc->file = std::move(*file);
  doc->mode = norvane::Mode::Edit;
  // The finished search the person started.
  doc->view.search.query = "1234-5678";
  std::vector<norvane::SearchHit> hits;
  for (std::uint64_t p = 0; p < doc->file.page_count(); ++p) {
    auto found = norvane::search_find_in_page(*norvane::worker_page_chars(*app.worker, doc->file, p), p, "1234-5678");
    hits.insert(hits.end(), found.begin(), found.end());
  }
  // With fewer or more hits the figures would describe another workload than the label promises,
  // so the run stops here.
  if (hits.size() != kPages / 2) {
    state.SkipWithError("the search didn't find 100 matches");
    return;
  }
  // The same boxes for the core alone.
  norvane::core::EditRequest request;
  {
    // The boxes come from the same marking step that is timed later, turned into JSON and read
    // back as the core's request, so both sides redact the same areas.
    doc->view.search.hits = hits;
    norvane::edit_mark_matches(app, *doc);
    auto read =
        norvane::core::deserialize_edit_request(nlohmann::json{{"ops", norvane::redaction_batch(doc->edit.marks)}});
    if (!std::holds_alternative<norvane::core::EditRequest>(read)) {
      state.SkipWithError("the batch didn't read");
      return;
    }
    request = std::get<norvane::core::EditRequest>(read);
    // The first timed round has to start without marks, since it makes its own.
    doc->edit.marks.clear();
  }

  std::vector<double> ours, raw;
  for (auto _ : state) {
    // Refilled before the clock starts, so the copy isn't counted.
    doc->view.search.hits = hits;
    doc->view.search.query.clear();  // no new search after the change: it isn't measured
    const auto t0 = Clock::now();
    norvane::edit_mark_matches(app, *doc);
    auto applied = norvane::edit_apply_redactions(app, *doc);
    // This time includes marking as well as applying; the core's time below covers the batch
    // alone.
    ours.push_back(ms_since(t0));
    if (!applied) state.SkipWithError(applied.error().c_str());
    const auto t1 = Clock::now();
    // The core reads the untouched original bytes in every round.
    auto out = norvane::core::apply_ops(bytes, request, {});
    raw.push_back(ms_since(t1));
    if (!out.ok()) state.SkipWithError(out.error().message.c_str());
    // Untimed: the redaction is taken back so that the next round finds the account numbers again,
    // and the redo step is dropped so that none pile up.
    state.PauseTiming();
    (void)norvane::worker_swap_bytes(*app.worker, doc->file, false);
    doc->file.redo.clear();
    state.ResumeTiming();
  }
  set_ratio_counters(state, ours, raw, "_ms");
  if (!ours.empty() && !raw.empty()) {
    // The fastest round counts, over all 200 pages and not just the 100 with a box: 500 ms would
    // give 200 * 1000 / 500 = 400 pages per second.
    state.counters["ours_pages_per_second"] = kPages * 1000.0 / *std::min_element(ours.begin(), ours.end());
    state.counters["core_pages_per_second"] = kPages * 1000.0 / *std::min_element(raw.begin(), raw.end());
  }
  // The document goes before the worker it was opened on, and the worker before main waits for the
  // PDF threads to end.
  doc.reset();
  app.worker.reset();
}

BENCHMARK(BM_RedactApply100MatchesPaired)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  print_ratio(reporter, "BM_RedactApply100MatchesPaired",
              "redact 100 search matches across 200 pages in Edit mode / the core alone");
  norvane::pdf_threads_wait_ended(std::chrono::milliseconds(10000));
  return 0;
}
