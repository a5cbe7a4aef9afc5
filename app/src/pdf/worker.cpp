#include "pdf/worker.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "pdf/draw_process.h"
#include "pdf/engine.h"
#include "pdf/job_fault.h"
#include "pdf/pdfium.h"
#include "pdf/render.h"
#include "pdf/render_bands.h"
#include "platform/thread_cpu_time.h"

namespace norvane {

namespace {

// Counts the PDF threads still running, so program exits can wait for them. Never
// destroyed: a thread that ends during exit may still touch it.
struct ThreadCount {
  std::mutex m;
  std::condition_variable ended;
  int live = 0;
};
ThreadCount& thread_count() {
  static ThreadCount* c = new ThreadCount;
  return *c;
}

struct ThreadStart {
  const Pdfium* pdfium;
  std::shared_ptr<WorkerShared> shared;
  std::shared_ptr<RepaintSlot> repaint;
};

// Marks the worker dead and destroys the jobs that will now never run, which closes
// their reply channels: callers waiting on them learn that the thread stopped.
void retire(WorkerShared& shared) {
  std::deque<Job> unrun, steps;
  {
    std::lock_guard<std::mutex> g(shared.m);
    shared.dead = true;
    unrun.swap(shared.jobs);
    steps.swap(shared.background);
    shared.renders.clear();
  }
  unrun.clear();
  steps.clear();
}

// Marks the thread busy with one job or render while it lives.
class BusyMark {
 public:
  BusyMark(WorkerShared& shared, std::uint64_t doc, std::uint64_t page) : shared_(shared) {
    shared.busy_doc.store(doc);
    shared.busy_page.store(page);
    shared.busy_since.store(std::max<std::int64_t>(std::chrono::steady_clock::now().time_since_epoch().count(), 1));
  }
  ~BusyMark() { shared_.busy_since.store(0); }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;

 private:
  WorkerShared& shared_;
};

// Runs one job or step of long work. What it throws (a failed allocation included)
// ends that work alone: dropped, it closes the reply channels it holds, which tells its
// caller, and the thread goes on with the other documents' work.
void run_guarded(Job& job, Engine& engine) {
  try {
    job(engine);
  } catch (...) {}
  job = Job();
}

// A slice of one page's drawing before the thread looks at its other work again.
constexpr auto kDrawSlice = std::chrono::milliseconds(50);

std::int64_t steady_ticks() {
  return std::max<std::int64_t>(std::chrono::steady_clock::now().time_since_epoch().count(), 1);
}

// Hands the answers of the drawing processes to the window, with the lock held.
void push_answers(WorkerShared& shared, std::vector<RenderResult> answers) {
  for (RenderResult& r : answers) {
    std::erase_if(shared.begun, [&r](const WorkerShared::Begun& b) { return b.request == r.request; });
    try {
      shared.results.push_back(std::move(r));
    } catch (...) {
      // No memory left to hold the answer: the window asks again for what it misses.
    }
  }
}

void pdf_thread_loop(Engine& engine, WorkerShared& shared, RepaintSlot& repaint, DrawProcesses& processes) {
  std::unique_lock<std::mutex> lock(shared.m);
  auto next_look = std::chrono::steady_clock::time_point::max();
  for (;;) {
    if (shared.stop) return;
    // What the drawing processes answered is taken in first, and their bounds watched.
    if (processes.answers_waiting() || std::chrono::steady_clock::now() >= next_look) {
      lock.unlock();
      std::vector<RenderResult> answers;
      try {
        answers = processes.collect(engine);
      } catch (...) {}
      const std::optional<std::chrono::milliseconds> wait = processes.next_check();
      next_look = wait ? std::chrono::steady_clock::now() + *wait : std::chrono::steady_clock::time_point::max();
      lock.lock();
      if (!answers.empty()) {
        push_answers(shared, std::move(answers));
        lock.unlock();
        worker_ask_repaint(repaint);
        lock.lock();
      }
      continue;
    }
    if (!shared.jobs.empty()) {
      Job job = std::move(shared.jobs.front());
      shared.jobs.pop_front();
      lock.unlock();
      {
        BusyMark busy(shared, 0, kNoPage);
        run_guarded(job, engine);
      }
      // Whatever the job changed or answered, the window looks at it in its next frame:
      // a job never has to remember to wake it.
      worker_ask_repaint(repaint);
      // A job may have closed or changed a document a drawing process holds, or asked a
      // process to read a page.
      if (next_look != std::chrono::steady_clock::time_point::max() || processes.next_check())
        next_look = std::chrono::steady_clock::now();
      lock.lock();
      continue;
    }
    // Begun drawings the window no longer asks for are let go, unanswered.
    if (auto gone = std::find_if(shared.begun.begin(), shared.begun.end(),
                                 [](const WorkerShared::Begun& b) { return !b.wanted; });
        gone != shared.begun.end()) {
      const RenderRequest req = gone->request;
      shared.begun.erase(gone);
      lock.unlock();
      try {
        if (processes.drop(req)) {
          const std::optional<std::chrono::milliseconds> wait = processes.next_check();
          next_look = wait ? std::chrono::steady_clock::now() + *wait : std::chrono::steady_clock::time_point::max();
        } else {
          render_request_drop(engine, req);
        }
      } catch (...) {}
      lock.lock();
      continue;
    }
    // A quick drawing goes on alone, then new requests are begun before slow ones go on
    // (next_render_turn). A heavy page's request goes to a drawing process and waits
    // there, outside the turns taken here.
    std::optional<RenderRequest> next;
    const RenderTurn turn = next_render_turn(shared.begun, shared.renders,
                                             [&processes](const RenderRequest& r) { return processes.holds(r); });
    if (turn.begin) {
      const auto unblocked = shared.renders.begin() + static_cast<std::ptrdiff_t>(*turn.begin);
      const RenderRequest req = *unblocked;
      shared.renders.erase(unblocked);
      shared.begun.push_back(WorkerShared::Begun{req, steady_ticks(), true, {}, {}});
      lock.unlock();
      bool taken = false;
      try {
        taken = processes.take(engine, req);
      } catch (...) {}
      if (taken) {
        const std::optional<std::chrono::milliseconds> wait = processes.next_check();
        next_look = wait ? std::chrono::steady_clock::now() + *wait : std::chrono::steady_clock::time_point::max();
      }
      lock.lock();
      if (taken) continue;
      next = req;
      // The tiles waiting beside it in its row are drawn with it, as one band.
      if (auto self =
              std::find_if(shared.begun.begin(), shared.begun.end(),
                           [&req](const WorkerShared::Begun& b) { return b.parts.empty() && b.request == req; });
          self != shared.begun.end() && self->wanted) {
        RenderBand band = gather_band(req, shared.renders);
        if (band.parts.size() > 1) {
          self->request = band.whole;
          self->parts = std::move(band.parts);
          next = band.whole;
        }
      }
    } else if (turn.go_on) {
      // The begun drawing that goes on goes to the back of the line.
      const auto first = shared.begun.begin() + static_cast<std::ptrdiff_t>(*turn.go_on);
      const WorkerShared::Begun taken = *first;
      shared.begun.erase(first);
      shared.begun.push_back(taken);
      next = taken.request;
    }
    if (next) {
      const RenderRequest req = *next;
      const std::uint64_t seen = shared.arrivals.load();
      lock.unlock();
      std::optional<RenderOutcome> drawn;
      const std::chrono::nanoseconds started = platform::thread_cpu_time();
      std::chrono::nanoseconds spent{0};
      {
        BusyMark busy(shared, req.doc_id, req.page);
        const auto slice_end = std::chrono::steady_clock::now() + kDrawSlice;
        // The slice ends when other work comes in, when the thread is to stop, or after
        // its time; PDFium asks between the page's objects.
        const std::function<bool()> pause = [&shared, seen, slice_end] {
          return shared.arrivals.load() != seen || std::chrono::steady_clock::now() >= slice_end;
        };
        try {
          drawn = render_request_slice(engine, req, pause);
        } catch (...) {
          drawn = RenderOutcome{};  // answered as failed, below
        }
        spent = platform::thread_cpu_time() - started;
      }
      lock.lock();
      if (!drawn) {
        // To go on after the other work, or before it while it is still quick.
        if (auto self = std::find_if(shared.begun.begin(), shared.begun.end(),
                                     [&req](const WorkerShared::Begun& b) { return b.request == req; });
            self != shared.begun.end())
          self->drawn += spent;
        continue;
      }
      std::vector<RenderRequest> parts;
      if (auto self = std::find_if(shared.begun.begin(), shared.begun.end(),
                                   [&req](const WorkerShared::Begun& b) { return b.request == req; });
          self != shared.begun.end())
        parts = std::move(self->parts);
      std::erase_if(shared.begun, [&req](const WorkerShared::Begun& b) { return b.request == req; });
      // A render that failed answers too, without pixels: the window stops waiting for it.
      // A band answers each of its tiles.
      try {
        if (parts.empty()) {
          shared.results.push_back(RenderResult{drawn->pixels ? std::move(*drawn->pixels) : std::vector<std::uint8_t>(),
                                                req, drawn->page_unloadable});
        } else {
          std::vector<std::vector<std::uint8_t>> cut;
          if (drawn->pixels) cut = cut_band(RenderBand{req, parts}, *drawn->pixels);
          for (std::size_t i = 0; i < parts.size(); ++i)
            shared.results.push_back(RenderResult{i < cut.size() ? std::move(cut[i]) : std::vector<std::uint8_t>(),
                                                  parts[i], drawn->page_unloadable});
        }
      } catch (...) {
        // No memory left to hold the answer: the window asks again for what it misses.
      }
      lock.unlock();
      worker_ask_repaint(repaint);
      lock.lock();
      continue;
    }
    if (!shared.background.empty()) {
      Job step = std::move(shared.background.front());
      shared.background.pop_front();
      lock.unlock();
      engine.step_waits = false;
      {
        BusyMark busy(shared, 0, kNoPage);
        run_guarded(step, engine);
      }
      const bool step_waits = std::exchange(engine.step_waits, false);
      // A step may have asked a drawing process to read a page.
      if (next_look == std::chrono::steady_clock::time_point::max() && processes.next_check())
        next_look = std::chrono::steady_clock::now();
      lock.lock();
      // A step wakes the window itself when what it found is on screen (the far pages
      // of a survey wait for a frame); the last step of long work always does, so the
      // window sees the work end. A step that waits for a drawing process's reading is
      // not the last: its next comes with the answer (a search over pages read there
      // would otherwise have the window draw once a page).
      if (shared.background.empty() && !step_waits) {
        lock.unlock();
        worker_ask_repaint(repaint);
        lock.lock();
      }
      continue;
    }
    if (processes.wants_spare()) {
      lock.unlock();
      try {
        processes.restock();
      } catch (...) {}
      lock.lock();
      continue;
    }
    if (next_look == std::chrono::steady_clock::time_point::max())
      shared.wake.wait(lock);
    else
      shared.wake.wait_until(lock, next_look);
  }
}

void* pdf_thread_main(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  {
    Engine engine{*start->pdfium, {}, {}};
    try {
      DrawProcesses processes(*start->shared);
      engine.draws = &processes;
      pdf_thread_loop(engine, *start->shared, *start->repaint, processes);
      engine.draws = nullptr;
    } catch (...) {
      // A fault outside a job's guarded work ends the thread; the callers are told below.
    }
    retire(*start->shared);
    try {
      engine.docs.clear();
    } catch (...) {}
  }
  start.reset();
  ThreadCount& count = thread_count();
  std::lock_guard<std::mutex> g(count.m);
  --count.live;
  count.ended.notify_all();
  return nullptr;
}

}  // namespace

std::string job_fault_text(std::exception_ptr fault) {
  try {
    if (fault) std::rethrow_exception(fault);
  } catch (const std::bad_alloc&) {
    return "There wasn’t enough memory to finish it.";
  } catch (const std::exception& e) {
    if (*e.what()) return e.what();
  } catch (...) {}
  return "It failed unexpectedly.";
}

std::size_t RenderRequestHash::operator()(const RenderRequest& r) const noexcept {
  std::size_t h = 1469598103934665603ull;
  auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(r.doc_id);
  mix(r.page);
  mix(r.version);
  mix(r.zoom);
  mix(r.x);
  mix(r.y);
  mix(r.width);
  mix(r.height);
  mix(r.dark);
  return h;
}

Expected<std::unique_ptr<PdfWorker>> worker_spawn() {
  Expected<const Pdfium*> pdfium = pdfium_load();
  if (!pdfium) return unexpected(pdfium.error());

  auto shared = std::make_shared<WorkerShared>();
  auto repaint = std::make_shared<RepaintSlot>();
  auto start = std::make_unique<ThreadStart>(ThreadStart{*pdfium, shared, repaint});

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 16u * 1024u * 1024u);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  {
    std::lock_guard<std::mutex> g(thread_count().m);
    ++thread_count().live;
  }
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, pdf_thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::lock_guard<std::mutex> g(thread_count().m);
    --thread_count().live;
    return unexpected(std::string(std::strerror(rc)));
  }
  start.release();  // the thread owns it now
  pthread_setname_np(thread, "pdf");
  return std::make_unique<PdfWorker>(std::move(shared), std::move(repaint));
}

PdfWorker::~PdfWorker() {
  if (!shared) return;
  {
    std::lock_guard<std::mutex> g(shared->m);
    shared->stop = true;
    shared->arrivals.fetch_add(1);
  }
  shared->wake.notify_one();
}

void worker_stop(std::unique_ptr<PdfWorker> worker) { worker.reset(); }

void worker_submit(WorkerShared& shared, Job job) {
  {
    std::lock_guard<std::mutex> g(shared.m);
    if (!shared.dead) {
      shared.jobs.push_back(std::move(job));
      shared.arrivals.fetch_add(1);
      shared.wake.notify_one();
      return;
    }
  }
  // The thread is gone: dropping the job closes its reply channel.
  job = Job();
}

void worker_submit_background(WorkerShared& shared, Job step) {
  {
    std::lock_guard<std::mutex> g(shared.m);
    if (!shared.dead) {
      shared.background.push_back(std::move(step));
      shared.wake.notify_one();
      return;
    }
  }
  step = Job();
}

void worker_ask_repaint(RepaintSlot& slot) {
  std::lock_guard<std::mutex> g(slot.m);
  if (slot.repaint) slot.repaint();
}

void worker_set_repaint(PdfWorker& worker, std::function<void()> repaint) {
  std::lock_guard<std::mutex> g(worker.repaint->m);
  worker.repaint->repaint = std::move(repaint);
}

RenderTurn next_render_turn(const std::vector<WorkerShared::Begun>& begun, const std::vector<RenderRequest>& renders,
                            const std::function<bool(const RenderRequest&)>& elsewhere) {
  RenderTurn turn;
  const auto here = [&elsewhere](const WorkerShared::Begun& b) { return !elsewhere(b.request); };
  const auto quick = std::find_if(begun.begin(), begun.end(), [&here](const WorkerShared::Begun& b) {
    return b.wanted && b.drawn < kDrawnAlone && here(b);
  });
  if (quick != begun.end()) {
    turn.go_on = static_cast<std::size_t>(quick - begun.begin());
    return turn;
  }
  if (static_cast<std::size_t>(std::count_if(begun.begin(), begun.end(), here)) < kMaxBegun) {
    const auto unblocked = std::find_if(renders.begin(), renders.end(), [&begun](const RenderRequest& r) {
      return std::none_of(begun.begin(), begun.end(), [&r](const WorkerShared::Begun& b) {
        return b.request.doc_id == r.doc_id && b.request.page == r.page;
      });
    });
    if (unblocked != renders.end()) {
      turn.begin = static_cast<std::size_t>(unblocked - renders.begin());
      return turn;
    }
  }
  if (const auto first = std::find_if(begun.begin(), begun.end(), here); first != begun.end())
    turn.go_on = static_cast<std::size_t>(first - begun.begin());
  return turn;
}

void worker_replace_renders(PdfWorker& worker, std::uint64_t doc_id, std::vector<RenderRequest> requests) {
  WorkerShared& s = *worker.shared;
  std::lock_guard<std::mutex> g(s.m);
  std::vector<RenderRequest> before;
  for (const RenderRequest& r : s.renders)
    if (r.doc_id == doc_id) before.push_back(r);
  std::erase_if(s.renders, [doc_id](const RenderRequest& r) { return r.doc_id == doc_id; });
  // A begun drawing of the document that is no longer asked for is let go.
  for (WorkerShared::Begun& b : s.begun) {
    if (b.request.doc_id == doc_id &&
        std::none_of(requests.begin(), requests.end(), [&b](const RenderRequest& r) { return b.answers(r); })) {
      if (b.wanted) s.arrivals.fetch_add(1);
      b.wanted = false;
    }
  }
  // The window asks again each frame for what it has not got: what is on its way counts.
  std::erase_if(requests, [&s](const RenderRequest& r) {
    return std::any_of(s.begun.begin(), s.begun.end(),
                       [&r](const WorkerShared::Begun& b) { return b.wanted && b.answers(r); }) ||
           std::any_of(s.results.begin(), s.results.end(),
                       [&r](const RenderResult& done) { return done.request == r; });
  });
  if (!s.dead) s.renders.insert(s.renders.end(), requests.begin(), requests.end());
  // New work stops a slice of drawing; the same list asked for again each frame does not.
  if (requests != before) s.arrivals.fetch_add(1);
  s.wake.notify_one();
}

std::vector<RenderResult> worker_take_results(PdfWorker& worker) {
  std::vector<RenderResult> out;
  std::lock_guard<std::mutex> g(worker.shared->m);
  out.swap(worker.shared->results);
  return out;
}

std::optional<WorkerBusy> worker_busy(const PdfWorker& worker) {
  const WorkerShared& s = *worker.shared;
  const std::int64_t since = s.busy_since.load();
  if (since == 0) return std::nullopt;
  WorkerBusy busy;
  busy.doc_id = s.busy_doc.load();
  busy.page = s.busy_page.load();
  // A task that ended meanwhile may have left the next one's marks: then the thread
  // has not been busy long.
  if (s.busy_since.load() != since) return std::nullopt;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  busy.running = std::chrono::steady_clock::duration(std::max<std::int64_t>(now - since, 0));
  return busy;
}

std::optional<WorkerBusy> worker_drawing(PdfWorker& worker) {
  const WorkerShared& s = *worker.shared;
  std::lock_guard<std::mutex> g(worker.shared->m);
  const WorkerShared::Begun* oldest = nullptr;
  for (const WorkerShared::Begun& b : s.begun)
    if (b.wanted && (!oldest || b.since < oldest->since)) oldest = &b;
  if (!oldest) return std::nullopt;
  WorkerBusy busy;
  busy.doc_id = oldest->request.doc_id;
  busy.page = oldest->request.page;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  busy.running = std::chrono::steady_clock::duration(std::max<std::int64_t>(now - oldest->since, 0));
  return busy;
}

std::size_t worker_pending_renders(PdfWorker& worker) {
  std::lock_guard<std::mutex> g(worker.shared->m);
  return worker.shared->renders.size();
}

bool pdf_threads_wait_ended(std::chrono::milliseconds limit) {
  ThreadCount& count = thread_count();
  std::unique_lock<std::mutex> g(count.m);
  return count.ended.wait_for(g, limit, [&] { return count.live == 0; });
}

}  // namespace norvane
