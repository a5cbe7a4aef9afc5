// The PDF thread: PDFium and every open document live on one thread, reached
// through queued jobs, render requests and their results.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "base/channel.h"
#include "base/expected.h"
#include "pdf/job_fault.h"
#include "pdf/unique_task.h"

namespace norvane {

struct Engine;

// One preview or tile to draw. All fields together identify it.
struct RenderRequest {
  std::uint64_t doc_id = 0;
  std::uint64_t page = 0;
  std::uint64_t version = 0;
  std::uint32_t zoom = 1000;  // pixels per point × 1000
  std::uint32_t x = 0;        // kPreviewX marks a whole-page preview
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool dark = false;

  static constexpr std::uint32_t kPreviewX = 0xFFFFFFFFu;
  bool operator==(const RenderRequest&) const = default;
};

struct RenderRequestHash {
  std::size_t operator()(const RenderRequest& r) const noexcept;
};

// A finished render: its pixels, or none when it couldn't be drawn (the window then
// stops asking for the page until its next version).
struct RenderResult {
  std::vector<std::uint8_t> pixels;  // RGBA, rows top to bottom, width × height × 4; empty: failed
  RenderRequest request;
  bool page_unloadable = false;  // the page didn't load: the pixels show a stand-in saying so
};

using Job = UniqueTask<void(Engine&)>;

// Where the PDF thread finds the way to ask the window for a repaint.
struct RepaintSlot {
  std::mutex m;
  std::function<void()> repaint;
};

// Marks a job or render that is not about one page.
inline constexpr std::uint64_t kNoPage = ~std::uint64_t{0};

struct WorkerShared {
  std::mutex m;
  std::condition_variable wake;
  std::deque<Job> jobs;
  std::vector<RenderRequest> renders;
  // Long work cut into steps (a search): a step runs only when no job and no render
  // waits, so the view stays live while it goes on.
  std::deque<Job> background;
  std::vector<RenderResult> results;
  // The renders the thread has begun and not finished, taken off `renders`, oldest
  // first: a page that draws long is drawn a slice at a time, and the thread's other
  // work goes between the slices. `wanted` drops to false when the window no longer
  // asks for it; it is then let go unanswered.
  struct Begun {
    RenderRequest request;
    std::int64_t since = 0;  // steady clock ticks of its first slice
    bool wanted = true;
    // The thread's processor time spent on its slices so far (kDrawnAlone).
    std::chrono::nanoseconds drawn{0};
    // The tiles a band answers (pdf/render_bands.h), `request` being the band's own;
    // empty when `request` is what the window asked for.
    std::vector<RenderRequest> parts;
    // Whether this drawing answers `r`.
    bool answers(const RenderRequest& r) const {
      return parts.empty() ? request == r : std::find(parts.begin(), parts.end(), r) != parts.end();
    }
  };
  std::vector<Begun> begun;
  // Counts the work that came in (a job, a changed list of renders): a slice of drawing
  // stops for it.
  std::atomic<std::uint64_t> arrivals{0};
  bool stop = false;
  bool dead = false;  // the thread has ended: later jobs are dropped unrun
  // What the thread is running now, read without the lock: since when (steady clock
  // ticks, 0 while it waits), and the document and page of a render (kNoPage for a job).
  std::atomic<std::int64_t> busy_since{0};
  std::atomic<std::uint64_t> busy_doc{0};
  std::atomic<std::uint64_t> busy_page{kNoPage};
};

// The job or render the PDF thread has been running for a while.
struct WorkerBusy {
  std::chrono::steady_clock::duration running{};
  std::uint64_t doc_id = 0;      // 0 for a job
  std::uint64_t page = kNoPage;  // the page a render draws
};

// The UI's handle to the PDF thread; dropping it stops the thread.
class PdfWorker {
 public:
  PdfWorker(std::shared_ptr<WorkerShared> shared, std::shared_ptr<RepaintSlot> repaint)
      : shared(std::move(shared)), repaint(std::move(repaint)) {}
  PdfWorker(const PdfWorker&) = delete;
  PdfWorker& operator=(const PdfWorker&) = delete;
  ~PdfWorker();

  std::shared_ptr<WorkerShared> shared;
  std::shared_ptr<RepaintSlot> repaint;
  std::atomic<std::uint64_t> next_id{1};
};

// The fatal error of a blocking call whose reply channel closed unanswered.
class PdfThreadStopped : public std::runtime_error {
 public:
  PdfThreadStopped() : std::runtime_error("the PDF thread stopped") {}
};

// Sets PDFium up (once per process) and starts the thread "pdf".
Expected<std::unique_ptr<PdfWorker>> worker_spawn();

void worker_submit(WorkerShared& shared, Job job);
// Queues one step of long work behind every job and render (see WorkerShared::background).
// A job's end, a render's and the last queued step's wake the window; a step in between
// wakes it through its own channel or worker_ask_repaint when it has something to show.
void worker_submit_background(WorkerShared& shared, Job step);
void worker_ask_repaint(RepaintSlot& slot);
void worker_set_repaint(PdfWorker& worker, std::function<void()> repaint);

// A begun drawing goes on before the thread begins another until it has taken this much
// of the thread's processor time: the page the window asked for first (the one in view)
// is not held up by the first slices of the pages it asked for after it, as a scanned
// page's image, decoded in one go, would be. A drawing past it is slow, and new requests
// are begun between its slices, so that a quick page is not kept waiting behind it.
inline constexpr std::chrono::milliseconds kDrawnAlone{250};
// Drawings begun and not finished at once, each waiting with its document: a new
// request begins (and a quick page is drawn) while slow ones wait, up to this many.
inline constexpr std::size_t kMaxBegun = 4;

// Which render the PDF thread takes up next: a new request to begin (its place in
// `renders`) or a begun drawing to go on with (its place in `begun`); neither when it has
// nothing to draw. A quick begun drawing (kDrawnAlone) goes on first; else the first new
// request whose page no begun drawing holds is begun, while fewer than kMaxBegun are
// under way (the page is loaded once for all its requests, and PDFium draws a loaded
// page one drawing at a time); else the first begun drawing goes on. The drawings that
// `elsewhere` holds (a drawing process's) take no turns here and count for none.
struct RenderTurn {
  std::optional<std::size_t> begin;
  std::optional<std::size_t> go_on;
};
RenderTurn next_render_turn(const std::vector<WorkerShared::Begun>& begun, const std::vector<RenderRequest>& renders,
                            const std::function<bool(const RenderRequest&)>& elsewhere);

// The window's wanted renders of the document, in order, in place of those it asked for
// before; one being drawn, or drawn and not yet taken, is not drawn again.
void worker_replace_renders(PdfWorker& worker, std::uint64_t doc_id, std::vector<RenderRequest> requests);
std::vector<RenderResult> worker_take_results(PdfWorker& worker);
// Stops the thread without waiting for it; what is running finishes first.
void worker_stop(std::unique_ptr<PdfWorker> worker);

// Waits until every PDF thread of the process has ended, for at most `limit`.
// Program exits call this after dropping their worker, so no PDF thread is inside
// PDFium while static objects are destroyed. False when a thread is still running.
bool pdf_threads_wait_ended(std::chrono::milliseconds limit);

// What the PDF thread is running now and for how long; none while it waits. A page
// drawn a slice at a time counts only while a slice runs: between slices the thread
// is free for other work.
std::optional<WorkerBusy> worker_busy(const PdfWorker& worker);

// The oldest page drawing the thread has begun and not finished, and how long ago it
// began; none when no drawing is under way.
std::optional<WorkerBusy> worker_drawing(PdfWorker& worker);

// For tests: how many render requests are waiting.
std::size_t worker_pending_renders(PdfWorker& worker);

namespace detail {
template <class R>
struct Answer {
  std::optional<R> value;
  std::exception_ptr fault;
};
struct Unit {};
template <class R>
using Stored = std::conditional_t<std::is_void_v<R>, Unit, R>;

template <class R, class F>
Stored<R> run_work(F& work, Engine& engine) {
  if constexpr (std::is_void_v<R>) {
    work(engine);
    return Unit{};
  } else {
    return work(engine);
  }
}
}  // namespace detail

// Runs `work` on the PDF thread and waits for its value (on a channel that wakes no
// window: the caller waits for it). A fault inside the work is raised again here; a
// thread that ends without answering raises PdfThreadStopped. Never call it from a job.
template <class F>
auto worker_call_sync(PdfWorker& worker, F work) -> std::invoke_result_t<F&, Engine&> {
  using R = std::invoke_result_t<F&, Engine&>;
  using S = detail::Stored<R>;
  auto [tx, rx] = make_thread_channel<detail::Answer<S>>();
  worker_submit(*worker.shared, Job([tx = std::move(tx), work = std::move(work)](Engine& engine) mutable {
    detail::Answer<S> answer;
    try {
      answer.value.emplace(detail::run_work<R>(work, engine));
    } catch (...) {
      answer.fault = std::current_exception();
    }
    tx.send(std::move(answer));
  }));
  std::optional<detail::Answer<S>> got = rx.recv();
  if (!got) throw PdfThreadStopped();
  if (got->fault) std::rethrow_exception(got->fault);
  if constexpr (!std::is_void_v<R>) return std::move(*got->value);
}

// Queues `work` and returns at once with the channel that will carry its value. A
// fault drops the answer (the channel closes empty). Either way the channel wakes the
// window, whose next frame looks at it.
template <class F>
auto worker_submit_async(PdfWorker& worker, F work) -> Receiver<detail::Stored<std::invoke_result_t<F&, Engine&>>> {
  using R = std::invoke_result_t<F&, Engine&>;
  using S = detail::Stored<R>;
  auto [tx, rx] = make_channel<S>();
  worker_submit(*worker.shared, Job([tx = std::move(tx), work = std::move(work)](Engine& engine) mutable {
    try {
      tx.send(detail::run_work<R>(work, engine));
    } catch (...) {}
  }));
  return std::move(rx);
}

// Where work begun on the PDF thread and finished elsewhere (a work process's answer)
// gives its answer: once, from whichever thread has it; later calls are dropped.
template <class T>
using HandedAnswer = UniqueTask<void(Expected<T>)>;

// A job that runs `work` (void(Engine&, HandedAnswer<T>)) and sends its answer on `tx`;
// a fault before it answered sends the fault's sentence (job_fault_text). Dropped
// unanswered, the channel closes empty.
template <class T, class F>
Job handed_job(F work, Sender<Expected<T>> tx) {
  return Job([work = std::move(work), tx = std::move(tx)](Engine& engine) mutable {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto sender = std::make_shared<Sender<Expected<T>>>(std::move(tx));
    auto answer = [sender, answered](Expected<T> value) {
      if (answered->exchange(true)) return;
      sender->send(std::move(value));
      sender->close();
    };
    try {
      work(engine, HandedAnswer<T>(answer));
    } catch (...) {
      answer(unexpected(job_fault_text(std::current_exception())));
    }
  });
}

// Runs handed work on the PDF thread and waits for its answer, wherever it comes from;
// a thread that ends without answering raises PdfThreadStopped. Never call it from a job.
template <class T, class F>
Expected<T> worker_call_handed(PdfWorker& worker, F work) {
  auto [tx, rx] = make_thread_channel<Expected<T>>();
  worker_submit(*worker.shared, handed_job<T>(std::move(work), std::move(tx)));
  std::optional<Expected<T>> got = rx.recv();
  if (!got) throw PdfThreadStopped();
  return std::move(*got);
}

}  // namespace norvane
