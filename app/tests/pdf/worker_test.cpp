#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <new>
#include <stdexcept>

#include "base/channel.h"
#include "pdf/engine.h"
#include "pdf/job_fault.h"
#include "pdf/worker.h"
#include "test_support.h"

namespace norvane {
namespace {

std::vector<RenderRequest> requests(std::uint64_t doc, std::vector<std::uint64_t> pages) {
  std::vector<RenderRequest> out;
  for (auto p : pages) out.push_back(RenderRequest{.doc_id = doc, .page = p, .width = 8, .height = 8});
  return out;
}

TEST(PdfThread, JobsRunBeforePendingRenders) {
  auto w = test::spawn_worker();
  test::Gate gate;
  gate.hold(*w->shared);
  std::vector<std::uint64_t> pages(50);
  for (std::uint64_t i = 0; i < 50; ++i) pages[i] = i;
  worker_replace_renders(*w, 99, requests(99, pages));
  PdfWorker* raw = w.get();
  auto later = worker_submit_async(*w, [raw](Engine&) { return worker_pending_renders(*raw); });
  gate.open();
  auto pending = later.recv();
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(*pending, 50u);
}

TEST(PdfThread, BackgroundStepsWaitForJobsAndRenders) {
  auto w = test::spawn_worker();
  test::Gate gate;
  gate.hold(*w->shared);
  PdfWorker* raw = w.get();
  auto [tx, step_saw] = make_channel<std::pair<bool, std::size_t>>();
  auto job_ran = std::make_shared<std::atomic<bool>>(false);
  worker_submit_background(*w->shared, Job([raw, job_ran, tx = std::move(tx)](Engine&) mutable {
    tx.send({job_ran->load(), worker_pending_renders(*raw)});
  }));
  std::vector<std::uint64_t> pages(20);
  for (std::uint64_t i = 0; i < 20; ++i) pages[i] = i;
  worker_replace_renders(*w, 99, requests(99, pages));
  auto job = worker_submit_async(*w, [raw, job_ran](Engine&) {
    job_ran->store(true);
    return worker_pending_renders(*raw);
  });
  gate.open();
  EXPECT_EQ(job.recv(), std::optional<std::size_t>(20u));  // queued last, run first
  auto seen = step_saw.recv();
  ASSERT_TRUE(seen.has_value());
  EXPECT_TRUE(seen->first);
  EXPECT_EQ(seen->second, 0u);  // every render ran before the step
}

TEST(PdfThread, ReplaceRendersKeepsOtherDocumentsInFront) {
  auto w = test::spawn_worker();
  test::Gate gate;
  gate.hold(*w->shared);
  worker_replace_renders(*w, 3, requests(3, {0}));
  worker_replace_renders(*w, 7, requests(7, {1, 2}));
  worker_replace_renders(*w, 7, requests(7, {10, 11, 12}));
  {
    std::lock_guard<std::mutex> g(w->shared->m);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
    for (auto& r : w->shared->renders) got.emplace_back(r.doc_id, r.page);
    EXPECT_EQ(got, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{3, 0}, {7, 10}, {7, 11}, {7, 12}}));
  }
  worker_replace_renders(*w, 7, {});
  EXPECT_EQ(worker_pending_renders(*w), 1u);
  gate.open();
}

// The turns of the PDF thread's drawings: a begun drawing that is still quick goes on
// before anything new is begun, so the page asked for first is not held up by the first
// slices of the pages asked for after it; a slow one lets new requests begin (up to
// kMaxBegun under way, none of a page a drawing holds), and the begun ones then take
// turns in their order. Drawings a drawing process holds take no turn here.
TEST(PdfThread, RenderTurns) {
  using Begun = WorkerShared::Begun;
  const auto at = [](std::uint64_t page, std::chrono::nanoseconds drawn, bool wanted = true) {
    return Begun{RenderRequest{.doc_id = 1, .page = page, .width = 8, .height = 8}, 1, wanted, drawn, {}};
  };
  const std::chrono::nanoseconds quick = kDrawnAlone / 2, slow = kDrawnAlone;
  struct Case {
    const char* what;
    std::vector<Begun> begun;
    std::vector<std::uint64_t> pending;         // pages asked for, in order
    std::vector<std::uint64_t> held_elsewhere;  // pages a drawing process holds
    std::optional<std::size_t> begin, go_on;
  };
  const std::vector<Case> cases = {
      {"nothing to draw", {}, {}, {}, std::nullopt, std::nullopt},
      {"a new request", {}, {4, 5}, {}, 0, std::nullopt},
      {"a quick drawing goes on before new requests", {at(0, quick)}, {1, 2, 3}, {}, std::nullopt, 0},
      {"a drawing that has drawn nothing yet goes on", {at(0, {})}, {1}, {}, std::nullopt, 0},
      {"a slow drawing lets a new request begin", {at(0, slow)}, {1, 2}, {}, 0, std::nullopt},
      {"a quick one goes on before a slow one", {at(0, slow), at(1, quick)}, {2}, {}, std::nullopt, 1},
      {"a request of a page being drawn waits", {at(0, slow)}, {0, 3}, {}, 1, std::nullopt},
      {"only requests of pages being drawn", {at(0, slow), at(3, slow)}, {3, 0}, {}, std::nullopt, 0},
      {"at most four under way", {at(0, slow), at(1, slow), at(2, slow), at(3, slow)}, {4}, {}, std::nullopt, 0},
      {"one let go takes no turn", {at(0, quick, false), at(1, slow)}, {2}, {}, 0, std::nullopt},
      {"a drawing process's drawing takes no turn", {at(0, quick)}, {1}, {0}, 0, std::nullopt},
      {"nor counts for the four", {at(0, slow), at(1, slow), at(2, slow), at(3, slow)}, {5}, {0}, 0, std::nullopt},
      {"only a drawing process's", {at(0, slow)}, {}, {0}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<RenderRequest> renders;
    for (std::uint64_t p : c.pending) renders.push_back(RenderRequest{.doc_id = 1, .page = p, .width = 8, .height = 8});
    const RenderTurn turn = next_render_turn(c.begun, renders, [&c](const RenderRequest& r) {
      return std::find(c.held_elsewhere.begin(), c.held_elsewhere.end(), r.page) != c.held_elsewhere.end();
    });
    EXPECT_EQ(turn.begin, c.begin) << c.what;
    EXPECT_EQ(turn.go_on, c.go_on) << c.what;
  }
}

TEST(PdfThread, FaultIsRaisedInCallerAndTheNextCallWorks) {
  auto w = test::spawn_worker();
  try {
    worker_call_sync(*w, [](Engine&) -> int { throw std::runtime_error("broken job"); });
    FAIL() << "no fault raised";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "broken job");
  }
  EXPECT_EQ(worker_call_sync(*w, [](Engine&) { return 42; }), 42);
  worker_call_sync(*w, [](Engine&) {});  // a job without a value
}

TEST(PdfThread, ClosedDocumentAndEmptyResults) {
  auto w = test::spawn_worker();
  std::string err = worker_call_sync(*w, [](Engine& e) { return engine_doc(e, 12345).error(); });
  EXPECT_EQ(err, "The document is closed.");
  EXPECT_TRUE(worker_take_results(*w).empty());
  EXPECT_TRUE(worker_take_results(*w).empty());
}

// A job, of one document or another, that fails in any way (the memory running out
// included) ends alone: its caller is told, and the thread goes on with the jobs and
// renders behind it.
TEST(PdfThread, FailedJobsEndAloneAndTheThreadGoesOn) {
  auto w = test::spawn_worker();
  test::Gate gate;
  gate.hold(*w->shared);
  worker_submit(*w->shared, Job([](Engine&) { throw std::logic_error("thread bookkeeping"); }));
  worker_submit(*w->shared, Job([](Engine&) { throw std::bad_alloc(); }));
  worker_submit_background(*w->shared, Job([](Engine&) { throw std::bad_alloc(); }));
  auto bare = worker_submit_async(*w, [](Engine&) -> int { throw std::bad_alloc(); });
  auto after = worker_submit_async(*w, [](Engine&) { return 1; });
  gate.open();
  EXPECT_FALSE(bare.recv().has_value());  // closed unanswered
  EXPECT_EQ(after.recv(), std::optional<int>(1));
  EXPECT_THROW(worker_call_sync(*w, [](Engine&) -> int { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_EQ(worker_call_sync(*w, [](Engine&) { return 2; }), 2);

  // What a task that failed so answers.
  auto fault = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return job_fault_text(std::current_exception());
    }
  };
  EXPECT_EQ(fault(std::bad_alloc()), "There wasn’t enough memory to finish it.");
  EXPECT_EQ(fault(std::runtime_error("The page is gone.")), "The page is gone.");
  EXPECT_EQ(fault(42), "It failed unexpectedly.");
}

TEST(PdfThread, DeadThreadFailsPendingAndLaterCalls) {
  auto w = test::spawn_worker();
  test::Gate gate;
  gate.hold(*w->shared);
  auto queued = worker_submit_async(*w, [](Engine&) { return 1; });
  {
    std::lock_guard<std::mutex> g(w->shared->m);
    w->shared->stop = true;  // as the handle's going does, with the handle kept
  }
  gate.open();
  std::optional<int> v = queued.recv();
  EXPECT_FALSE(v.has_value());  // closed unanswered
  EXPECT_THROW(worker_call_sync(*w, [](Engine&) { return 1; }), PdfThreadStopped);
  try {
    worker_call_sync(*w, [](Engine&) { return 1; });
  } catch (const PdfThreadStopped& e) {
    EXPECT_STREQ(e.what(), "the PDF thread stopped");
  }
}

TEST(PdfThread, StopDropsQueuedWorkUnrun) {
  auto w = test::spawn_worker();
  test::Gate gate;
  gate.hold(*w->shared);
  std::atomic<bool> ran{false};
  auto queued = worker_submit_async(*w, [&ran](Engine&) {
    ran = true;
    return 1;
  });
  worker_stop(std::move(w));
  gate.open();
  EXPECT_FALSE(queued.recv().has_value());
  EXPECT_FALSE(ran.load());
  EXPECT_TRUE(pdf_threads_wait_ended(std::chrono::seconds(10)));
}

TEST(PdfThread, AsyncFaultClosesChannelAndAsksRepaint) {
  auto w = test::spawn_worker();
  std::promise<void> painted;
  worker_set_repaint(*w, [&painted] { painted.set_value(); });
  auto rx = worker_submit_async(*w, [](Engine&) -> int { throw std::runtime_error("x"); });
  EXPECT_FALSE(rx.recv().has_value());
  painted.get_future().wait();
}

// One step of long work that queues the next until `left` run, then says so.
void chain_step(std::shared_ptr<WorkerShared> shared, int left, std::shared_ptr<Sender<int>> done) {
  worker_submit_background(*shared, Job([shared, left, done](Engine&) {
    if (left > 1)
      chain_step(shared, left - 1, done);
    else
      done->send(0);
  }));
}

// Whatever a job does, the window looks again after it; long work wakes it when it ends,
// not after each step (a step with something to show asks on its own).
TEST(PdfThread, EveryJobAndTheEndOfLongWorkWakeTheWindow) {
  auto w = test::spawn_worker();
  std::mutex m;
  std::condition_variable cv;
  int woken = 0;
  worker_set_repaint(*w, [&] {
    std::lock_guard lock(m);
    ++woken;
    cv.notify_all();
  });
  auto wait_woken = [&](int n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return woken >= n; });
  };
  worker_submit(*w->shared, Job([](Engine&) {}));  // answers nobody
  ASSERT_TRUE(wait_woken(1));
  auto [tx, done] = make_thread_channel<int>();
  chain_step(w->shared, 3, std::make_shared<Sender<int>>(std::move(tx)));
  EXPECT_EQ(done.recv(), std::optional<int>(0));
  ASSERT_TRUE(wait_woken(2));
  worker_stop(std::move(w));
  EXPECT_TRUE(pdf_threads_wait_ended(std::chrono::seconds(10)));
  std::lock_guard lock(m);
  EXPECT_EQ(woken, 2) << "three steps, one wake-up";
}

}  // namespace
}  // namespace norvane
