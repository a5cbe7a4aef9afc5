#include "pdf/draw_process.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "pdf/content_guard.h"
#include "pdf/draw_protocol.h"
#include "pdf/page_canvas.h"
#include "pdf/page_reading.h"
#include "pdf/render.h"
#include "platform/child_process.h"
#include "platform/program_path.h"

namespace norvane {

namespace {

// How often a drawing's CPU time is looked at.
constexpr auto kWatchStep = std::chrono::milliseconds(50);
// How many reads a process is sent at once: it reads the next while this thread takes
// the last one's answer in.
constexpr std::size_t kReadsAhead = 8;
// The cores a machine needs for a document's codes to be read by two processes at once:
// with fewer, the two would take the cores the window and the PDF thread need.
constexpr unsigned kSideBySideCores = 4;

// Whether this machine has them; counted once (the count is read from a file each time
// it is asked).
bool side_by_side_cores() {
  static const bool enough = std::thread::hardware_concurrency() >= kSideBySideCores;
  return enough;
}
// Spares that may end without being asked before no spare is kept: a program that can't
// run as a drawing process is not started again and again.
constexpr int kMaxSparesLost = 3;

struct TestSeams {
  std::mutex m;
  std::function<bool(const OpenDoc&, std::uint64_t)> heavy;
  std::filesystem::path program;
};
TestSeams& seams() {
  static TestSeams* s = new TestSeams;  // never destroyed: a PDF thread may read it during exit
  return *s;
}

}  // namespace

bool draw_process_page_heavy(const OpenDoc& doc, std::uint64_t index) {
  {
    std::lock_guard<std::mutex> g(seams().m);
    if (seams().heavy) return seams().heavy(doc, index);
  }
  return engine_page_heavy(doc, index);
}

std::optional<std::filesystem::path> draw_process_program() {
  {
    std::lock_guard<std::mutex> g(seams().m);
    if (!seams().program.empty()) return seams().program;
  }
  Expected<std::filesystem::path> self = platform::program_path();
  if (!self) return std::nullopt;
  return *self;
}

// What a reader thread hands the PDF thread: one answer of process `serial`, or its end.
struct DrawArrival {
  std::uint64_t serial = 0;
  bool ended = false;
  DrawMessage kind = DrawMessage::Failed;
  std::vector<std::uint8_t> pixels;
  bool unloadable = false;
  std::shared_ptr<const PageReading> reading;               // of a 'R' answer
  std::shared_ptr<const std::vector<std::uint32_t>> codes;  // of a 'U' answer
};

struct DrawInbox {
  std::mutex m;
  std::vector<DrawArrival> arrivals;
  // Set, with the PDF thread's lock held, when something came in (an arrival, an answer
  // made without a process): the thread looks before it waits.
  std::atomic<bool> waiting{false};
};

namespace {

// Reads a process's answers until its socket closes, and hands each over.
void read_answers(int sock, std::uint64_t serial, std::shared_ptr<DrawInbox> inbox, WorkerShared* shared) {
  for (;;) {
    DrawArrival a;
    a.serial = serial;
    std::optional<platform::Frame> frame = platform::recv_frame(sock, 1 + kInlineCodesBytes);
    if (!frame || frame->bytes.empty()) {
      a.ended = true;
    } else {
      a.kind = static_cast<DrawMessage>(frame->bytes[0]);
      if (a.kind == DrawMessage::Pixels) {
        std::optional<platform::MappedFile> mapped;
        if (frame->fd.get() >= 0) mapped = platform::map_file(frame->fd.get());
        if (!mapped || frame->bytes.size() < 2) {
          a.kind = DrawMessage::Failed;
        } else {
          try {
            a.pixels.assign(mapped->data, mapped->data + mapped->size);
            a.unloadable = frame->bytes[1] == 1;
          } catch (...) {
            a.kind = DrawMessage::Failed;
          }
        }
      } else if (a.kind == DrawMessage::Reading) {
        // Read here, off the PDF thread; bytes that are no reading count as none.
        std::optional<platform::MappedFile> mapped;
        if (frame->fd.get() >= 0) mapped = platform::map_file(frame->fd.get());
        try {
          std::optional<PageReading> reading;
          if (mapped) reading = page_reading_decode(mapped->bytes());
          if (reading) {
            a.reading = std::make_shared<const PageReading>(std::move(*reading));
          } else {
            a.kind = DrawMessage::Failed;
          }
        } catch (...) {
          a.kind = DrawMessage::Failed;
        }
      } else if (a.kind == DrawMessage::Codes) {
        std::optional<platform::MappedFile> mapped;
        if (frame->fd.get() >= 0) mapped = platform::map_file(frame->fd.get());
        try {
          std::optional<std::vector<std::uint32_t>> codes;
          if (mapped) {
            codes = page_codes_decode(mapped->bytes());
          } else if (frame->fd.get() < 0) {
            codes = page_codes_decode(std::span<const std::uint8_t>(frame->bytes).subspan(1));
          }
          if (codes) {
            a.codes = std::make_shared<const std::vector<std::uint32_t>>(std::move(*codes));
          } else {
            a.kind = DrawMessage::Failed;
          }
        } catch (...) {
          a.kind = DrawMessage::Failed;
        }
      }
    }
    const bool ended = a.ended;
    {
      std::lock_guard<std::mutex> g(inbox->m);
      inbox->arrivals.push_back(std::move(a));
    }
    {
      std::lock_guard<std::mutex> g(shared->m);
      inbox->waiting.store(true);
    }
    shared->wake.notify_one();
    if (ended) return;
  }
}

// The page's stand-in with `line` across it, at its listed size.
std::optional<std::vector<std::uint8_t>> draw_stand_in(Engine& engine, const RenderRequest& req,
                                                       std::string_view line) {
  Expected<OpenDoc*> found = engine_doc(engine, req.doc_id);
  if (!found) return std::nullopt;
  const Pdfium& pdfium = engine.pdfium;
  FS_SIZEF listed{0, 0};
  if (!pdfium.FPDF_GetPageSizeByIndexF((*found)->doc, static_cast<int>(req.page), &listed) || !(listed.width >= 1) ||
      !(listed.height >= 1) || !(listed.width <= 14400) || !(listed.height <= 14400))
    listed = FS_SIZEF{612, 792};
  TooLargeStandIn stand_in(pdfium, listed.width, listed.height, line);
  if (!stand_in.page) return std::nullopt;
  const std::optional<CanvasPlan> plan = canvas_plan(pdfium, stand_in.page, req);
  if (!plan) return std::nullopt;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(plan->size), plan->covered ? 0xFF : 0x00);
  BitmapCloser bitmap{pdfium, canvas_bitmap(pdfium, *plan, req, pixels.data())};
  if (!bitmap.bitmap) return std::nullopt;
  pdfium.FPDF_RenderPageBitmap(bitmap.bitmap, stand_in.page, plan->ox, plan->oy, plan->picture.width,
                               plan->picture.height, 0, kPageDrawFlags);
  if (req.dark) dark_pages_filter(pixels);
  return pixels;
}

}  // namespace

// A page's reading, or its codes alone, asked of a process: what is done with it once it
// is in (one for each reader that asked while it was on its way), and the generation of
// the document's readings it was asked in.
struct ProcessRead {
  std::uint64_t page = 0;
  std::uint64_t generation = 0;
  bool codes = false;
  std::vector<PageReadingThen> then;
  std::vector<PageCodesThen> codes_then;  // of a read of codes
};

// What a process is asked to do: draw a request, or else read a page.
struct ProcessTask {
  std::optional<RenderRequest> render;
  ProcessRead read;
  std::uint64_t page() const { return render ? render->page : read.page; }
  bool draws(const RenderRequest& req) const { return render && *render == req; }
};

struct DrawChild {
  std::uint64_t serial = 0;
  std::uint64_t doc_id = 0;
  const OpenDoc* doc = nullptr;  // the document as it was handed over; a reload makes another
  std::uint64_t version = 0;
  const void* bytes_at = nullptr;
  std::size_t bytes_size = 0;
  std::unique_ptr<platform::ChildProcess> child;
  std::thread reader;
  // Served in order: what waits, what the process does now, and the reads sent behind it
  // (readings are asked ahead, so that the process goes from one to the next without
  // waiting for this thread; a drawing is sent alone).
  std::deque<ProcessTask> waiting;
  std::optional<ProcessTask> drawing;
  std::deque<ProcessTask> sent;
  std::chrono::nanoseconds cpu_seen{};    // the process's CPU time when last looked at
  std::chrono::nanoseconds task_began{};  // the process's CPU time when its task was sent
  std::uint64_t peak_space = 0;
  bool slow = false;       // ended at the CPU-time bound
  bool no_memory = false;  // said that its memory ran out
  bool cancelled = false;  // killed because its drawing is no longer wanted
  // Started to read pages while the document's drawing process draws: it only reads.
  bool reads_only = false;
  std::chrono::steady_clock::time_point idle_since = std::chrono::steady_clock::now();

  DrawChild() = default;
  DrawChild(const DrawChild&) = delete;
  DrawChild& operator=(const DrawChild&) = delete;
  ~DrawChild() {
    if (child) child->kill();
    if (reader.joinable()) reader.join();
  }
};

struct DrawProcesses::State {
  WorkerShared& shared;
  std::shared_ptr<DrawInbox> inbox = std::make_shared<DrawInbox>();
  std::map<std::uint64_t, std::unique_ptr<DrawChild>> by_doc;
  // The processes that read pages of a document while its drawing process is busy with a
  // drawing (which may take up to kMaxProcessDrawTime): a reading never waits behind one.
  std::map<std::uint64_t, std::unique_ptr<DrawChild>> readers;
  // A process started ahead with PDFium set up and no document, taken by the next
  // document that needs one (warm): it saves that document the process's start.
  std::unique_ptr<DrawChild> spare;
  bool keep_spare = false;
  int spares_lost = 0;  // spares that ended unasked: past kMaxSparesLost, none is kept
  std::uint64_t next_serial = 1;
  // Pages a process could not draw, by document: their version and the line of their
  // stand-in.
  struct GivenUp {
    std::uint64_t version = 0;
    std::map<std::uint64_t, std::string> lines;
  };
  std::map<std::uint64_t, GivenUp> given_up;
  // Answers made without a process (the stand-ins of given-up pages), for collect().
  std::vector<RenderResult> ready;
  // The readers of readings (and codes) in or given up, each with what it is given, for
  // collect() to call.
  std::vector<UniqueTask<void(Engine&)>> done_reads;

  explicit State(WorkerShared& s) : shared(s) {}
};

namespace {

using State = DrawProcesses::State;

void send_task(DrawChild& p, const ProcessTask& task) {
  const std::vector<std::uint8_t> message =
      task.render ? draw_message_encode(*task.render)
                  : page_message_encode(task.read.codes ? DrawMessage::ReadCodes : DrawMessage::Read, task.read.page);
  if (!platform::send_frame(p.child->socket(), message)) p.child->kill();  // its end answers
}

// Sends the next waiting request when the process is free, and, behind a read, the
// reads that wait after it, up to kReadsAhead in all.
void send_next(DrawChild& p) {
  if (!p.child || p.cancelled) return;
  if (!p.drawing) {
    if (!p.sent.empty()) {
      // A read sent ahead is now the one under way.
      p.drawing = std::move(p.sent.front());
      p.sent.pop_front();
    } else {
      if (p.waiting.empty()) return;
      p.drawing = std::move(p.waiting.front());
      p.waiting.pop_front();
      send_task(p, *p.drawing);
    }
    p.cpu_seen = p.child->cpu_time().value_or(std::chrono::nanoseconds{0});
    p.task_began = p.cpu_seen;
  }
  if (p.drawing->render) return;
  while (p.sent.size() + 1 < kReadsAhead && !p.waiting.empty() && !p.waiting.front().render) {
    p.sent.push_back(std::move(p.waiting.front()));
    p.waiting.pop_front();
    send_task(p, p.sent.back());
  }
}

// A new process with PDFium set up and no document; none when it could not be started.
std::unique_ptr<DrawChild> spawn_process(State& s) {
  std::optional<std::filesystem::path> path = draw_process_program();
  if (!path) return nullptr;
  std::uint64_t space = kDrawProcessMemory;
#ifdef NORVANE_SANITIZE
  space = 0;  // the sanitizers reserve far more address space than they use
#endif
  auto p = std::make_unique<DrawChild>();
  p->child = platform::ChildProcess::start({path->string(), kDrawProcessArg}, space);
  if (!p->child || !send_library(p->child->socket())) return nullptr;
  p->serial = s.next_serial++;
  try {
    p->reader = std::thread(read_answers, p->child->socket(), p->serial, s.inbox, &s.shared);
  } catch (...) {
    return nullptr;  // the process is killed as it goes
  }
  pthread_setname_np(p->reader.native_handle(), "draw-answers");
  return p;
}

// A process for document `doc_id`: the spare when there is one, else a new one.
std::unique_ptr<DrawChild> start_process(State& s, std::uint64_t doc_id) {
  std::unique_ptr<DrawChild> p = std::move(s.spare);
  if (!p) p = spawn_process(s);
  if (!p) return nullptr;
  p->doc_id = doc_id;
  p->idle_since = std::chrono::steady_clock::now();
  return p;
}

// A new process for the document (`doc`: none while it is not open here yet), handed
// its bytes (`bytes`, as `file` in memory); none when it could not be started.
std::unique_ptr<DrawChild> start_with_file(State& s, std::uint64_t doc_id, const OpenDoc* doc,
                                           const platform::UniqueFd& file, std::span<const std::uint8_t> bytes) {
  if (file.get() < 0) return nullptr;
  std::unique_ptr<DrawChild> p = start_process(s, doc_id);
  if (!p) return nullptr;
  const std::uint8_t open = static_cast<std::uint8_t>(DrawMessage::Open);
  if (!platform::send_frame(p->child->socket(), std::span<const std::uint8_t>(&open, 1), file.get())) return nullptr;
  p->doc = doc;
  p->bytes_at = bytes.data();
  p->bytes_size = bytes.size();
  return p;
}

std::unique_ptr<DrawChild> start_with_document(State& s, std::uint64_t doc_id, const OpenDoc& doc,
                                               std::span<const std::uint8_t> bytes) {
  return start_with_file(s, doc_id, &doc, platform::memory_file(bytes, "norvane-document"), bytes);
}

// Asks the process to load page `load` ahead of its first drawing.
bool send_load(DrawChild& p, std::uint64_t load) {
  return platform::send_frame(p.child->socket(), page_message_encode(DrawMessage::Load, load));
}

// Hands a reading, or codes (none: given up), to their readers through collect().
void answer_read(State& s, ProcessRead& read, std::shared_ptr<const PageReading> reading,
                 std::shared_ptr<const std::vector<std::uint32_t>> codes = nullptr) {
  if (!reading) reading = std::make_shared<const PageReading>();
  if (!codes) codes = std::make_shared<const std::vector<std::uint32_t>>();
  for (PageReadingThen& then : read.then)
    s.done_reads.push_back([then = std::move(then), reading](Engine& e) mutable { then(e, reading); });
  for (PageCodesThen& then : read.codes_then)
    s.done_reads.push_back([then = std::move(then), codes](Engine& e) mutable { then(e, codes); });
  read.then.clear();
  read.codes_then.clear();
  s.inbox->waiting.store(true);
}

// Answers every request the process holds as failed, and its reads as empty (its document
// is gone or changed: what it would read is of the past).
void fail_all(State& s, DrawChild& p, std::vector<RenderResult>& out) {
  auto fail = [&](ProcessTask& t) {
    if (t.render) {
      out.push_back(RenderResult{{}, *t.render, false});
    } else {
      answer_read(s, t.read, nullptr);
    }
  };
  if (p.drawing) fail(*p.drawing);
  for (ProcessTask& t : p.sent) fail(t);
  for (ProcessTask& t : p.waiting) fail(t);
  p.drawing.reset();
  p.sent.clear();
  p.waiting.clear();
}

// Takes the reads out of a process let go because its document changed: they go to the
// document's next process (hand_reads), where its readers' page is read as it now stands.
std::vector<ProcessRead> carry_reads(DrawChild& p) {
  std::vector<ProcessRead> reads;
  if (p.drawing && !p.drawing->render) {
    reads.push_back(std::move(p.drawing->read));
    p.drawing.reset();
  }
  for (ProcessTask& t : p.sent) reads.push_back(std::move(t.read));
  p.sent.clear();
  for (auto it = p.waiting.begin(); it != p.waiting.end();) {
    if (it->render) {
      ++it;
      continue;
    }
    reads.push_back(std::move(it->read));
    it = p.waiting.erase(it);
  }
  return reads;
}

// Queues the reads carried over on process `p`, ahead of what comes after them; with no
// process they are answered empty.
void hand_reads(State& s, DrawChild* p, std::vector<ProcessRead>& reads) {
  for (ProcessRead& r : reads) {
    if (!p) {
      answer_read(s, r, nullptr);
      continue;
    }
    ProcessTask task;
    task.read = std::move(r);
    p->waiting.push_back(std::move(task));
  }
  reads.clear();
}

// The reading of `read` in (`reading`; none when the process gave it up) from the process
// of document `doc_id` as it was handed over (`doc`): kept with the document and handed
// to its readers. A reading of a document since changed or closed is kept by none.
// Codes are not kept; a page whose codes could not be read is given up all the same.
void finish_read(Engine& engine, State& s, std::uint64_t doc_id, const OpenDoc* doc, ProcessRead& read,
                 std::shared_ptr<const PageReading> reading,
                 std::shared_ptr<const std::vector<std::uint32_t>> codes = nullptr) {
  Expected<OpenDoc*> found = engine_doc(engine, doc_id);
  if (found && *found == doc && engine_page_readings(**found).generation() == read.generation) {
    PageReadings& readings = engine_page_readings(**found);
    if (read.codes ? !codes : !reading) {
      readings.give_up(read.page);
    } else if (!read.codes) {
      readings.keep(read.page, reading);
    }
  }
  answer_read(s, read, std::move(reading), std::move(codes));
}

// Lets go of a process whose document changed: its drawings answer as failed, and its
// reads are handed back for the next process.
std::vector<ProcessRead> let_go_stale(State& s, std::unique_ptr<DrawChild>& slot) {
  std::vector<ProcessRead> carried = carry_reads(*slot);
  std::vector<RenderResult> stale;
  fail_all(s, *slot, stale);
  s.ready.insert(s.ready.end(), std::make_move_iterator(stale.begin()), std::make_move_iterator(stale.end()));
  slot.reset();
  return carried;
}

}  // namespace

DrawProcesses::DrawProcesses(WorkerShared& shared) : state_(std::make_unique<State>(shared)) {}

DrawProcesses::~DrawProcesses() = default;

bool DrawProcesses::take(Engine& engine, const RenderRequest& req) {
  State& s = *state_;
  Expected<OpenDoc*> found = engine_doc(engine, req.doc_id);
  if (!found) return false;
  const OpenDoc& doc = **found;
  const int count = engine.pdfium.FPDF_GetPageCount(doc.doc);
  if (count <= 0 || req.page >= static_cast<std::uint64_t>(count)) return false;
  if (auto g = s.given_up.find(req.doc_id); g != s.given_up.end()) {
    if (g->second.version != req.version) {
      s.given_up.erase(g);
    } else if (auto line = g->second.lines.find(req.page); line != g->second.lines.end()) {
      s.ready.push_back(
          RenderResult{draw_stand_in(engine, req, line->second).value_or(std::vector<std::uint8_t>()), req, false});
      s.inbox->waiting.store(true);
      return true;
    }
  }
  if (!engine_page_fits(doc, req.page) || !draw_process_page_heavy(doc, req.page)) return false;
  const std::optional<std::span<const std::uint8_t>> bytes = engine_measured_bytes(doc);
  if (!bytes || bytes->empty()) return false;

  std::unique_ptr<DrawChild>& slot = s.by_doc[req.doc_id];
  std::vector<ProcessRead> carried;
  // A process started ahead of the first request (prepare) takes that request's version.
  if (slot && slot->version == 0 && slot->doc == &doc) slot->version = req.version;
  if (slot && (slot->doc != &doc || slot->version != req.version || slot->bytes_at != bytes->data() ||
               slot->bytes_size != bytes->size())) {
    // The document changed: what its process holds is of an older version; its reads go
    // to the next one.
    carried = let_go_stale(s, slot);
  }
  if (!slot) {
    slot = start_with_document(s, req.doc_id, doc, *bytes);
    if (!slot) {
      s.by_doc.erase(req.doc_id);
      hand_reads(s, nullptr, carried);
      return false;
    }
    slot->version = req.version;
  }
  hand_reads(s, slot.get(), carried);
  ProcessTask task;
  task.render = req;
  slot->waiting.push_back(std::move(task));
  send_next(*slot);
  return true;
}

void DrawProcesses::read(Engine& engine, std::uint64_t doc_id, std::uint64_t page, PageReadingThen then) {
  ProcessRead asked;
  asked.page = page;
  asked.then.push_back(std::move(then));
  ask(engine, doc_id, std::move(asked));
}

void DrawProcesses::read_codes(Engine& engine, std::uint64_t doc_id, std::uint64_t page, PageCodesThen then) {
  ProcessRead asked;
  asked.page = page;
  asked.codes = true;
  asked.codes_then.push_back(std::move(then));
  ask(engine, doc_id, std::move(asked));
}

void DrawProcesses::ask(Engine& engine, std::uint64_t doc_id, ProcessRead asked) {
  State& s = *state_;
  const std::uint64_t page = asked.page;
  Expected<OpenDoc*> found = engine_doc(engine, doc_id);
  if (!found) return answer_read(s, asked, nullptr);
  const OpenDoc& doc = **found;
  PageReadings& readings = engine_page_readings(doc);
  asked.generation = readings.generation();
  const std::optional<std::span<const std::uint8_t>> bytes = engine_measured_bytes(doc);
  if (!bytes || bytes->empty()) {
    readings.give_up(page);
    return answer_read(s, asked, nullptr);
  }
  // The drawing process reads unless it is drawing or has drawings waiting (it keeps
  // the pages it drew loaded); else the document's reading process does.
  const auto drawing_now = [](const DrawChild& p) {
    return (p.drawing && p.drawing->render) ||
           std::any_of(p.waiting.begin(), p.waiting.end(), [](const ProcessTask& t) { return t.render.has_value(); });
  };
  auto drawer = s.by_doc.find(doc_id);
  bool apart = drawer != s.by_doc.end() && drawing_now(*drawer->second);
  // Codes asked for page after page (a search) are shared with the reading process once
  // the drawing process has as many as it is sent at once, where the machine has cores
  // to spare: the two read side by side, each taking the next while it has fewer.
  const auto queued = [](const DrawChild& p) { return (p.drawing ? 1u : 0u) + p.sent.size() + p.waiting.size(); };
  if (!apart && asked.codes && drawer != s.by_doc.end() && queued(*drawer->second) >= kReadsAhead &&
      side_by_side_cores()) {
    const auto reader = s.readers.find(doc_id);
    apart = reader == s.readers.end() || queued(*reader->second) < queued(*drawer->second);
  }
  std::map<std::uint64_t, std::unique_ptr<DrawChild>>& processes = apart ? s.readers : s.by_doc;
  std::unique_ptr<DrawChild>& slot = processes[doc_id];
  std::vector<ProcessRead> carried;
  if (slot && (slot->doc != &doc || slot->bytes_at != bytes->data() || slot->bytes_size != bytes->size())) {
    // The document changed: what its process holds is of an older version; its reads go
    // to the next one.
    carried = let_go_stale(s, slot);
  }
  if (!slot) {
    slot = start_with_document(s, doc_id, doc, *bytes);
    if (slot) slot->reads_only = apart;
    if (!slot) {
      processes.erase(doc_id);
      hand_reads(s, nullptr, carried);
      readings.give_up(page);
      return answer_read(s, asked, nullptr);
    }
  }
  hand_reads(s, slot.get(), carried);
  // A reading of the page already asked for answers this reader too.
  auto same = [&asked](const ProcessTask& t) {
    return !t.render && t.read.page == asked.page && t.read.codes == asked.codes &&
           t.read.generation == asked.generation;
  };
  auto join = [&asked](ProcessRead& read) {
    for (PageReadingThen& then : asked.then) read.then.push_back(std::move(then));
    for (PageCodesThen& then : asked.codes_then) read.codes_then.push_back(std::move(then));
  };
  if (slot->drawing && same(*slot->drawing)) return join(slot->drawing->read);
  for (ProcessTask& t : slot->sent)
    if (same(t)) return join(t.read);
  for (ProcessTask& t : slot->waiting)
    if (same(t)) return join(t.read);
  ProcessTask task;
  task.read = std::move(asked);
  slot->waiting.push_back(std::move(task));
  send_next(*slot);
}

void DrawProcesses::prepare(std::uint64_t doc_id, const OpenDoc& doc, std::optional<std::uint64_t> load) {
  State& s = *state_;
  const std::optional<std::span<const std::uint8_t>> bytes = engine_measured_bytes(doc);
  if (auto it = s.by_doc.find(doc_id); it != s.by_doc.end()) {
    DrawChild& p = *it->second;
    if (p.doc) return;
    // Started from the file read ahead: the document's own when it was loaded from those bytes.
    if (bytes && p.bytes_at == bytes->data() && p.bytes_size == bytes->size()) {
      p.doc = &doc;
      return;
    }
    s.by_doc.erase(it);
  }
  if (!bytes || bytes->empty()) return;
  std::unique_ptr<DrawChild> p = start_with_document(s, doc_id, doc, *bytes);
  if (!p || (load && !send_load(*p, *load))) return;
  s.by_doc[doc_id] = std::move(p);
}

void DrawProcesses::prepare_file(std::uint64_t doc_id, platform::UniqueFd file, std::span<const std::uint8_t> bytes,
                                 std::optional<std::uint64_t> load) {
  State& s = *state_;
  if (s.by_doc.count(doc_id) || bytes.empty()) return;
  std::unique_ptr<DrawChild> p = start_with_file(s, doc_id, nullptr, file, bytes);
  if (!p || (load && !send_load(*p, *load))) return;
  s.by_doc[doc_id] = std::move(p);
}

void DrawProcesses::unprepare(std::uint64_t doc_id) {
  State& s = *state_;
  auto it = s.by_doc.find(doc_id);
  if (it == s.by_doc.end()) return;
  const DrawChild& p = *it->second;
  if (p.version == 0 && !p.drawing && p.waiting.empty()) s.by_doc.erase(it);
}

bool DrawProcesses::drop(const RenderRequest& req) {
  State& s = *state_;
  auto it = s.by_doc.find(req.doc_id);
  if (it == s.by_doc.end()) return false;
  DrawChild& p = *it->second;
  if (auto w = std::find_if(p.waiting.begin(), p.waiting.end(), [&req](const ProcessTask& t) { return t.draws(req); });
      w != p.waiting.end()) {
    p.waiting.erase(w);
    return true;
  }
  if (p.drawing && p.drawing->draws(req)) {
    // Its drawing can't be stopped from outside: the process is ended, and once its end
    // is in, the requests behind it go to a new one.
    p.drawing.reset();
    p.cancelled = true;
    p.child->kill();
    return true;
  }
  return false;
}

std::vector<RenderResult> DrawProcesses::collect(Engine& engine) {
  State& s = *state_;
  s.inbox->waiting.store(false);
  std::vector<RenderResult> out = std::move(s.ready);
  s.ready.clear();
  std::vector<DrawArrival> arrivals;
  {
    std::lock_guard<std::mutex> g(s.inbox->m);
    arrivals.swap(s.inbox->arrivals);
  }
  auto find_serial = [&s](std::uint64_t serial) -> DrawChild* {
    for (auto* processes : {&s.by_doc, &s.readers})
      for (auto& [id, p] : *processes)
        if (p->serial == serial) return p.get();
    return nullptr;
  };
  for (DrawArrival& a : arrivals) {
    if (s.spare && a.serial == s.spare->serial) {
      // A spare answers nothing: it ended (its program could not run as one).
      s.spare.reset();
      ++s.spares_lost;
      continue;
    }
    DrawChild* p = find_serial(a.serial);
    if (!p) continue;  // a process already let go
    if (!a.ended) {
      if (a.kind == DrawMessage::NoMemory) {
        p->no_memory = true;
        continue;
      }
      if (!p->drawing) continue;
      ProcessTask task = std::move(*p->drawing);
      p->drawing.reset();
      p->idle_since = std::chrono::steady_clock::now();
      if (!task.render) {
        finish_read(engine, s, p->doc_id, p->doc, task.read,
                    a.kind == DrawMessage::Reading && !task.read.codes ? std::move(a.reading) : nullptr,
                    a.kind == DrawMessage::Codes && task.read.codes ? std::move(a.codes) : nullptr);
        send_next(*p);
        continue;
      }
      const RenderRequest req = *task.render;
      if (a.kind == DrawMessage::Pixels) {
        if (Expected<OpenDoc*> found = engine_doc(engine, p->doc_id); found && *found == p->doc)
          content_guard_page_drawing(**found, req.page, {}, true);
        if (req.dark) dark_pages_filter(a.pixels);
        out.push_back(RenderResult{std::move(a.pixels), req, a.unloadable});
      } else {
        out.push_back(RenderResult{{}, req, false});
      }
      send_next(*p);
      continue;
    }
    // The process ended. A drawing under way says why it was given up.
    const platform::ChildEnd end = p->child->end();
    const std::uint64_t doc_id = p->doc_id;
    const OpenDoc* const held_doc = p->doc;
    std::optional<ProcessTask> task = std::move(p->drawing);
    std::deque<ProcessTask> behind = std::move(p->sent);
    for (ProcessTask& t : p->waiting) behind.push_back(std::move(t));
    const bool slow = p->slow;
    const bool memory =
        p->no_memory || (!end.exited && std::max(p->peak_space, end.peak_resident) >= kDrawProcessMemory / 2);
    (p->reads_only ? s.readers : s.by_doc).erase(doc_id);
    // A read under way is given up: the page reads as empty in this version.
    if (task && !task->render) finish_read(engine, s, doc_id, held_doc, task->read, nullptr);
    const std::optional<RenderRequest> req = task ? task->render : std::nullopt;
    if (req) {
      if (Expected<OpenDoc*> found = engine_doc(engine, doc_id); !found) {
        out.push_back(RenderResult{{}, *req, false});
      } else if (slow) {
        // Held back from now on like a page whose content does not fit: its stand-in says why.
        content_guard_page_too_slow(**found, req->page);
        RenderOutcome drawn = render_request(engine, *req);
        out.push_back(RenderResult{drawn.pixels ? std::move(*drawn.pixels) : std::vector<std::uint8_t>(), *req,
                                   drawn.page_unloadable});
      } else {
        State::GivenUp& given = s.given_up[doc_id];
        if (given.version != req->version) given = State::GivenUp{req->version, {}};
        const std::string line = memory ? stand_in_line(kPageTooMuchMemoryReason) : std::string(kPageNotDrawn);
        given.lines[req->page] = line;
        out.push_back(
            RenderResult{draw_stand_in(engine, *req, line).value_or(std::vector<std::uint8_t>()), *req, false});
      }
    }
    // The requests that waited behind it go to a new process (or are drawn here), and so
    // do the reads.
    for (ProcessTask& t : behind) {
      if (!t.render) {
        for (PageReadingThen& then : t.read.then) read(engine, doc_id, t.read.page, std::move(then));
        for (PageCodesThen& then : t.read.codes_then) read_codes(engine, doc_id, t.read.page, std::move(then));
        continue;
      }
      const RenderRequest& r = *t.render;
      if (take(engine, r)) continue;
      RenderOutcome drawn = render_request(engine, r);
      out.push_back(RenderResult{drawn.pixels ? std::move(*drawn.pixels) : std::vector<std::uint8_t>(), r,
                                 drawn.page_unloadable});
    }
  }
  // Drawings past their bound in CPU time are ended; their end comes back as an arrival.
  const auto now = std::chrono::steady_clock::now();
  for (auto* processes : {&s.by_doc, &s.readers}) {
    for (auto it = processes->begin(); it != processes->end();) {
      DrawChild& p = *it->second;
      if (!p.doc) {
        // Started ahead of its document's opening, which takes it or ends it; kept no
        // longer than an idle process when that never comes.
        if (now - p.idle_since >= kDrawProcessIdle) {
          it = processes->erase(it);
        } else {
          ++it;
        }
        continue;
      }
      if (Expected<OpenDoc*> now_doc = engine_doc(engine, p.doc_id); !now_doc || *now_doc != p.doc) {
        // Closed, or loaded anew by a change: what the process holds is of the past.
        fail_all(s, p, out);
        it = processes->erase(it);
        continue;
      }
      if (p.drawing) {
        if (std::optional<std::uint64_t> space = p.child->address_space())
          p.peak_space = std::max(p.peak_space, *space);
        // The process's CPU time counts for the page across drawings of it let go and
        // begun again, as the time drawn on the thread does.
        const std::optional<std::chrono::nanoseconds> cpu = p.child->cpu_time();
        if (cpu && !p.slow && !p.drawing->render) {
          // A reading has its own allowance: it is not the page's drawing.
          if (*cpu - p.task_began >= kMaxProcessDrawTime) {
            p.slow = true;
            p.child->kill();
          }
        } else if (cpu && !p.slow) {
          const auto spent = std::max(*cpu - p.cpu_seen, std::chrono::nanoseconds{0});
          p.cpu_seen = *cpu;
          const auto page_spent = content_guard_page_drawing(
              *p.doc, p.drawing->page(), std::chrono::duration_cast<std::chrono::steady_clock::duration>(spent), false);
          if (page_spent >= kMaxProcessDrawTime) {
            p.slow = true;
            p.child->kill();
          }
        }
      } else if (p.waiting.empty() && now - p.idle_since >= kDrawProcessIdle) {
        it = processes->erase(it);
        continue;
      }
      ++it;
    }
  }
  // The readers of the readings in are called last, when nothing here is gone through:
  // they may ask for more.
  while (!s.done_reads.empty()) {
    std::vector<UniqueTask<void(Engine&)>> done = std::move(s.done_reads);
    s.done_reads.clear();
    for (UniqueTask<void(Engine&)>& d : done) {
      try {
        d(engine);
      } catch (...) {}
    }
  }
  return out;
}

void DrawProcesses::warm() {
  State& s = *state_;
  s.keep_spare = true;
  if (!s.spare) s.spare = spawn_process(s);
  if (!s.spare) s.keep_spare = false;
}

bool DrawProcesses::wants_spare() const {
  const State& s = *state_;
  return s.keep_spare && !s.spare && s.spares_lost < kMaxSparesLost;
}

void DrawProcesses::restock() {
  State& s = *state_;
  if (!wants_spare()) return;
  s.spare = spawn_process(s);
  if (!s.spare) s.keep_spare = false;
}

bool DrawProcesses::warmed() const { return state_->spare != nullptr; }

std::uint64_t DrawProcesses::started() const { return state_->next_serial - 1; }

bool DrawProcesses::answers_waiting() const { return state_->inbox->waiting.load(); }

bool DrawProcesses::holds(const RenderRequest& req) const {
  const auto it = state_->by_doc.find(req.doc_id);
  if (it == state_->by_doc.end()) return false;
  const DrawChild& p = *it->second;
  return (p.drawing && p.drawing->draws(req)) ||
         std::any_of(p.waiting.begin(), p.waiting.end(), [&req](const ProcessTask& t) { return t.draws(req); });
}

std::optional<std::chrono::milliseconds> DrawProcesses::next_check() const {
  const State& s = *state_;
  if (!s.ready.empty() || !s.done_reads.empty()) return std::chrono::milliseconds(0);
  std::optional<std::chrono::milliseconds> next;
  const auto now = std::chrono::steady_clock::now();
  for (const auto* processes : {&s.by_doc, &s.readers})
    for (const auto& [id, p] : *processes) {
      std::chrono::milliseconds wait = kWatchStep;
      if (!p->drawing) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(p->idle_since + kDrawProcessIdle - now);
        wait = std::max(left, std::chrono::milliseconds(0)) + std::chrono::milliseconds(1);
      }
      if (!next || wait < *next) next = wait;
    }
  return next;
}

void worker_keep_draw_process_ready(PdfWorker& worker) {
  worker_submit(*worker.shared, Job([](Engine& engine) {
    if (engine.draws) engine.draws->warm();
  }));
}

void draw_process_set_heavy_for_tests(std::function<bool(const OpenDoc&, std::uint64_t)> heavy) {
  std::lock_guard<std::mutex> g(seams().m);
  seams().heavy = std::move(heavy);
}

void draw_process_set_program(std::filesystem::path path) {
  std::lock_guard<std::mutex> g(seams().m);
  seams().program = std::move(path);
}

}  // namespace norvane
